#pragma once
// The four windows as designed: each window's name, caption and client
// size, and each control's name, text (with "&" before its access key),
// place and tooltip, in twips (1/1440 inch) as the design gives them. Every
// front end builds its windows from these, converting twips at the
// screen's own scale, so the windows read and sit alike on each system.

namespace quorvel::desktop::design {

struct Twips {
    int left, top, width, height;
};

// A font as designed; a front end matches it to what its system has.
struct Font {
    const char* family;
    double points;
    bool bold = false;
};

struct Window {
    const char* name;
    const char* caption;
    int width, height;  // of the client area, in twips
};

struct Control {
    const char* name;
    const char* text;
    Twips place;
    const char* tip = "";
};

// A Browse button's dialog: its filters as "description|pattern;pattern|"
// pairs, and the filter selected at first (from 1; one past the pairs
// leaves the choice to the system's dialog).
struct FileFilter {
    const char* filters;
    int index;
};

inline constexpr const char* kTitle = "Quorvel";
inline constexpr Font kWindowFont{"MS Sans Serif", 8.25};
// The picture every window but the splash has behind its controls.
inline constexpr const char* kVisitTip = "Visit www.velmora.com for more free downloads!";
inline constexpr const char* kCopyrightTip = "Quorvel is protected by copyright law and international treaties.";
inline constexpr int kSplashMs = 1000;
inline constexpr int kSuffixTimerMs = 100;

namespace splash {
inline constexpr Window frmSplash{"frmSplash", kTitle, 7215, 3150};
inline constexpr Control Frame1{"Frame1", "", {0, 0, 7200, 3075}, kVisitTip};
inline constexpr Control lblCompanyProduct{"lblCompanyProduct", "Velmora", {1800, 240, 1035, 435}, kVisitTip};
inline constexpr Font lblCompanyProductFont{"Arial", 18, true};
inline constexpr Control lblProduct{"lblProduct", "Quorvel", {2160, 720, 5055, 855}, kVisitTip};
inline constexpr Font lblProductFont{"Times New Roman", 36};
inline constexpr Control Image1{"Image1", "", {120, 840, 2055, 2055}, kVisitTip};
inline constexpr Control lblClick{"lblClick", "(CLICK ME)", {2400, 1560, 2175, 495}, kVisitTip};
inline constexpr Font lblClickFont{"MS Sans Serif", 18};
// Right-aligned; it sizes itself to its text and keeps its right edge.
inline constexpr Control lblVersion{"lblVersion", "Version 1.0", {5520, 1920, 1275, 285}, kVisitTip};
inline constexpr Font lblVersionFont{"Arial", 12, true};
inline constexpr Control lblCopyright{
    "lblCopyright", "Copyright \u00A9 2026 Velmora", {4560, 2280, 2415, 255}, kCopyrightTip};
inline constexpr Font lblCopyrightFont{"Times New Roman", 8.25};
inline constexpr Control lblCompany{"lblCompany", "Company: Velmora", {4560, 2520, 2415, 255}, kVisitTip};
inline constexpr Font lblCompanyFont{"Arial", 8.25};
// Label1 and Label2 do nothing when clicked.
inline constexpr Control Label2{"Label2", "www.velmora.com", {4560, 2760, 1935, 255}, kVisitTip};
inline constexpr Control Label1{"Label1", "", {960, 2760, 1335, 135}};
}  // namespace splash

namespace choice {
inline constexpr Window frmQuorvel{"frmQuorvel", kTitle, 4680, 1365};
inline constexpr Control Label1{"Label1", "What do you want to do?", {720, 0, 3135, 375}};
inline constexpr Font Label1Font{"MS Sans Serif", 13.5};
inline constexpr Control cmdSplit{"cmdSplit", "&Split", {240, 600, 1335, 495}, "Split a large file!"};
inline constexpr Control Label2{"Label2", "OR", {2160, 840, 255, 255}};
inline constexpr Control cmdGlue{"cmdGlue", "&Glue", {3000, 600, 1335, 495}, "Glue a split file back together"};
inline constexpr Control Label3{"Label3", "Always enter file extentions e.g. \".bmp\"", {840, 1080, 3135, 255}};
}  // namespace choice

// Beside the split's own Alt+Q: Alt+E reaches the path box through its
// label, Alt+B browses.
namespace split {
inline constexpr Window frmSplit{"frmSplit", "Split", 5355, 855};
inline constexpr Control Label1{"Label1", "&Enter the path of the file you wish to split:", {120, 120, 3255, 375}};
inline constexpr Control txtSplit{
    "txtSplit", "", {120, 360, 3255, 375}, "Enter the path and name of the file you want to split"};
inline constexpr Control cmdPath{"cmdPath", "&Browse", {3360, 360, 735, 375}, "Browse Files"};
inline constexpr Control cmdSplit{
    "cmdSplit", "&Quorvel!", {4200, 240, 1095, 495}, "Split your files into smaller ones!"};
inline constexpr FileFilter kFileToSplit{"All Files (*.*)|*.*|", 2};
}  // namespace split

// Beside the glue's own Alt+G: Alt+T and Alt+N reach the two boxes through
// their labels, Alt+B and Alt+R the two Browse buttons.
namespace glue {
inline constexpr Window frmGlue{"frmGlue", "Glue", 5700, 1635};
inline constexpr Control Label1{
    "Label1", "Enter the path and name of the &template file \".tem\":", {0, 120, 3735, 375}};
inline constexpr Control txtTemp{"txtTemp", "", {0, 360, 3615, 375}, "Must be the path of the \".tem\" File"};
inline constexpr Control cmdpath{"cmdpath", "&Browse", {3600, 360, 735, 375}, "Browse Files"};
inline constexpr Control Label2{"Label2", "Enter the &new file path and Name:", {0, 840, 3615, 375}};
inline constexpr Control txtNew{"txtNew", "", {0, 1080, 3615, 375}, "Enter the path and name of the GLUED file"};
inline constexpr Control cmdNew{"cmdNew", "B&rowse", {3600, 1080, 735, 375}, "Browse Files"};
inline constexpr Control cmdGlue{
    "cmdGlue", "&Glue", {4440, 600, 1215, 495}, "Glue the files together to create the one file Again!"};
// The files that stand in for the template too, in any case of letters;
// "#" is a digit, a run of them at a pattern's end at least that many.
inline constexpr FileFilter kTemplate{"Quorvel sets (*.tem *.sha256 *.rec###)|*.tem;*.sha256;*.rec###|All files|*", 1};
inline constexpr FileFilter kNewFile{"All Files (*.*)|*.*|", 2};
}  // namespace glue

}  // namespace quorvel::desktop::design

namespace quorvel::desktop::design {

// The progress dialog: shown once a run has lasted this long, and brought
// up to date this often.
inline constexpr int kProgressDelayMs = 500;
inline constexpr int kProgressPollMs = 100;
inline constexpr const char* kCancel = "Cancel";
// A run that took longer than this and ended while the user was in
// another program is worth telling them about beyond its message box.
inline constexpr int kLongRunMs = 10'000;

}  // namespace quorvel::desktop::design
