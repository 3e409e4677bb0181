"""Loads the installed Nautilus extension against a stand-in of Nautilus's
Python module and checks what it offers for each kind of selection, and what
it starts when an action is chosen. Where Nautilus's own module is installed
(python3-nautilus), the same checks run again against it.

    python3 nautilus_extension_check.py EXTENSION.py
"""
import importlib.util
import subprocess
import sys
import types


class StandInObject:
    pass


class MenuProvider:
    pass


class MenuItem:
    def __init__(self, **properties):
        self.properties = properties
        self.handlers = []

    def get_property(self, name):
        return self.properties[name]

    def connect(self, signal, handler):
        assert signal == "activate", signal
        self.handlers.append(handler)

    def activate(self):
        for handler in self.handlers:
            handler(self)


class Location:
    def __init__(self, path):
        self._path = path

    def get_path(self):
        return self._path


class FileInfo:
    def __init__(self, path, mime="application/octet-stream", scheme="file", directory=False):
        self._path, self._mime, self._scheme, self._directory = path, mime, scheme, directory

    def get_uri_scheme(self):
        return self._scheme

    def is_directory(self):
        return self._directory

    def get_mime_type(self):
        return self._mime

    def get_name(self):
        return self._path.rsplit("/", 1)[-1]

    def get_location(self):
        return Location(self._path if self._scheme == "file" else None)


def install_stand_ins():
    gi = types.ModuleType("gi")
    versions = []
    gi.require_version = lambda name, version: versions.append((name, version))
    repository = types.ModuleType("gi.repository")
    repository.GObject = types.SimpleNamespace(GObject=StandInObject)
    repository.Nautilus = types.SimpleNamespace(MenuProvider=MenuProvider, MenuItem=MenuItem)
    gi.repository = repository
    sys.modules["gi"] = gi
    sys.modules["gi.repository"] = repository
    return versions


def real_nautilus_available():
    # Asked of a fresh interpreter, before any stand-in is in place.
    probe = "import gi; gi.require_version('Nautilus', '4.0'); from gi.repository import Nautilus"
    return subprocess.run([sys.executable, "-c", probe], capture_output=True).returncode == 0


def main(path, real):
    if real:
        import gi
        gi.require_version("Nautilus", "4.0")
        from gi.repository import Nautilus
        base = Nautilus.MenuProvider
    else:
        versions = install_stand_ins()
        base = MenuProvider
    spec = importlib.util.spec_from_file_location("quorvel_extension", path)
    extension = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(extension)
    if not real:
        assert versions and versions[0][0] == "Nautilus", versions

    providers = [value for value in vars(extension).values()
                 if isinstance(value, type) and issubclass(value, base) and value is not base]
    assert len(providers) == 1, providers
    provider = providers[0]()

    started = []
    real_popen = subprocess.Popen
    subprocess.Popen = lambda command, **options: started.append(command)

    template = FileInfo("/sets/-movie.avi.TEM", mime="application/x-quorvel-template")
    cases = [
        ("a regular file", [FileInfo("/data/movie.avi")], {"Split with Quorvel": ["quorvel", "--split", "--", "/data/movie.avi"]}),
        ("a template", [template], {
            "Glue with Quorvel": ["quorvel", "--glue", "--", "/sets/-movie.avi.TEM"]}),
        ("a recovery file", [FileInfo("/sets/movie.avi.rec000", mime="application/x-quorvel-recovery")], {
            "Glue with Quorvel": ["quorvel", "--glue", "--", "/sets/movie.avi.rec000"]}),
        # Where the types are not installed, the names alone.
        ("a recovery file by name", [FileInfo("/sets/x.REC012")], {
            "Glue with Quorvel": ["quorvel", "--glue", "--", "/sets/x.REC012"]}),
        ("a template by name", [FileInfo("/sets/x.Tem")], {
            "Glue with Quorvel": ["quorvel", "--glue", "--", "/sets/x.Tem"]}),
        ("a checksum list", [FileInfo("/sets/x.sha256", mime="text/plain")], {
            "Split with Quorvel": ["quorvel", "--split", "--", "/sets/x.sha256"]}),
        # A set's own files are not split again.
        ("a piece", [FileInfo("/sets/x.000")], {}),
        ("a piece past 999", [FileInfo("/sets/x.1468")], {}),
        ("a folder", [FileInfo("/data", mime="inode/directory", directory=True)], {}),
        ("two files", [FileInfo("/data/a"), FileInfo("/data/b")], {}),
        ("a remote file", [FileInfo("/x", scheme="sftp")], {}),
    ]
    for name, selection, expected in cases:
        for call in ((selection,), (object(), selection)):  # Nautilus 4, then 3
            items = provider.get_file_items(*call)
            labels = {item.get_property("label"): item for item in items}
            assert set(labels) == set(expected), f"{name}: offered {sorted(labels)}"
            for label, command in expected.items():
                started.clear()
                labels[label].activate()
                assert started == [command], f"{name}, {label}: started {started}"
    assert provider.get_background_items(object()) == []
    subprocess.Popen = real_popen
    print("nautilus extension: all checks passed against " + ("Nautilus" if real else "a stand-in"))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--real":
        main(sys.argv[2], real=True)
    else:
        real = real_nautilus_available()
        main(sys.argv[1], real=False)
        if real:
            sys.exit(subprocess.run([sys.executable, __file__, "--real", sys.argv[1]]).returncode)
