# Nautilus's right-click actions "Split with Quorvel", on any one regular
# file that is not a set's own (a piece, template or recovery file: splitting
# those again makes no sense), and "Glue with Quorvel", on one template or
# recovery file (either describes a set). Each opens the window with the file filled in; nothing
# starts until its button is pressed.
import re
import subprocess

import gi

for _version in ("4.0", "3.0"):
    try:
        gi.require_version("Nautilus", _version)
        break
    except ValueError:
        continue

from gi.repository import GObject, Nautilus  # noqa: E402

SET_TYPES = ("application/x-quorvel-template", "application/x-quorvel-recovery")
# Where the MIME types are not installed, the names the types' globs match.
SET_NAME = re.compile(r".*\.(tem|rec[0-9]{3})\Z", re.IGNORECASE | re.DOTALL)
# A piece: the split file's name and a number of three digits or more.
PIECE_NAME = re.compile(r".*\.[0-9]{3,}\Z", re.DOTALL)


def _describes_a_set(item):
    return item.get_mime_type() in SET_TYPES or SET_NAME.match(item.get_name()) is not None


def _local_path(item):
    location = item.get_location()
    return location.get_path() if location is not None else None


def _open_window(kind, path):
    # A list, never a shell line: any name is passed as it is, and "--"
    # keeps a name that starts with "-" from reading as an option.
    subprocess.Popen(["quorvel", "--" + kind, "--", path], start_new_session=True)


class QuorvelMenu(GObject.GObject, Nautilus.MenuProvider):
    def get_file_items(self, *args):
        # Nautilus 43 and later pass the files alone, earlier ones a window first.
        items = args[-1]
        if len(items) != 1:
            return []
        item = items[0]
        if item.get_uri_scheme() != "file" or item.is_directory():
            return []
        path = _local_path(item)
        if not path:
            return []
        entries = []
        if _describes_a_set(item):
            entries.append(("glue", "Glue with Quorvel", "Glue this set back together in Quorvel's glue window"))
        elif PIECE_NAME.match(item.get_name()) is None:
            entries.append(("split", "Split with Quorvel", "Cut this file into pieces in Quorvel's split window"))
        menu = []
        for kind, label, tip in entries:
            entry = Nautilus.MenuItem(name="Quorvel::" + kind, label=label, tip=tip, icon="com.velmora.Quorvel")
            entry.connect("activate", lambda _entry, kind=kind: _open_window(kind, path))
            menu.append(entry)
        return menu

    def get_background_items(self, *args):
        return []
