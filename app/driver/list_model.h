// The converter's two lists as plain models: the main list of files gathered from disk and
// the contents list of the archive selected in it, with what a change of either means.
#pragma once

#include "app/driver/file_types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ListItem {
    std::string text;      // file name without folder
    std::string tagString; // folder with its trailing '/'; for archive entries the name's folder part
    TQFileType tag = ftUnknown;
    int entryIndex = -1; // index in the archive's entry table; -1 for main-list items
    bool checked = false;
    bool selected = false; // at most one item of a list is selected

    std::string path() const { return tagString + text; }
};

// Items in order; a text is held once, compared without regard to ASCII case.
class ListModel {
public:
    int count() const { return static_cast<int>(items_.size()); }
    bool empty() const { return items_.empty(); }
    const std::vector<ListItem>& items() const { return items_; }
    // Null for an index outside the list.
    const ListItem* item(int index) const;
    int indexOfText(std::string_view text) const;

    // The new item's index, or -1 when an item of that text is listed already.
    int add(ListItem item);
    void clear();
    // Removes every checked item and leaves no item selected; how many were removed.
    int removeChecked();

    // Indexes outside the list are ignored.
    void setChecked(int index, bool checked);
    void setAllChecked(bool checked);
    bool anyChecked() const;
    std::vector<ListItem> checkedItems() const;

    // -1 when none is selected.
    int selectedIndex() const { return selected_; }
    const ListItem* selectedItem() const { return item(selected_); }
    // An index outside the list clears the selection. True when the selection changed.
    bool select(int index);

private:
    std::vector<ListItem> items_;
    int selected_ = -1;
};

enum class PreviewKind { None, RawScan, CameraImage, Calibration };

// A preview to build from a file on disk; the preview views are always emptied first.
struct PreviewRequest {
    PreviewKind kind = PreviewKind::None;
    std::string path;
};

// What the window shows after the main list's selection changed: the contents panel (with its
// splitters) and at most one preview. The contents list has been refilled by then.
struct MainListView {
    bool contentsVisible = false;
    PreviewRequest preview;
};

// Both lists together, with the operations the window's buttons and batch mode run on them.
// Operations that may change the main list's selection answer with the resulting view when
// they did, so the window can redraw; previewOn is the state of the preview check box.
class FileLists {
public:
    ListModel& mainList() { return main_; }
    const ListModel& mainList() const { return main_; }
    ListModel& contentsList() { return contents_; }
    const ListModel& contentsList() const { return contents_; }

    // Types path from its name: ftUnknown gives -1, else the second form with its name and folder.
    int AddItem(const std::string& path, int entryIndex);
    // A negative entryIndex adds to the main list, any other to the contents list. -1 when that
    // list holds the name already.
    int AddItem(const std::string& name, const std::string& folder, TQFileType type, int entryIndex);
    // Lists the archive's entries of known types in table order after clearing the contents
    // selection. The number of entries listed, or the failed open's or read's negative result
    // (the contents list is then left as it was).
    int FillQ4AContents(const std::string& archivePath);

    // The main list's selection changed: the contents list is emptied, refilled for an archive,
    // and a preview asked for a raw scan, camera image or calibration file while previewOn.
    MainListView mainSelectionChanged(bool previewOn);
    // Selects an item of the main list (-1 for none) and, when that changes the selection, runs
    // mainSelectionChanged.
    std::optional<MainListView> selectMain(int index, bool previewOn);

    // Files chosen in the open dialog: each added in order, then the last item selected.
    std::optional<MainListView> addFiles(const std::vector<std::string>& paths, bool previewOn);
    // Files dropped on the main list: the selection is cleared and only archives are added.
    std::optional<MainListView> dropFiles(const std::vector<std::string>& paths, bool previewOn);
    // The delete button: removes the checked items of the main list, leaving none selected.
    std::optional<MainListView> deleteChecked(bool previewOn);
    // The clear button once confirmed: both lists emptied, nothing selected, nothing shown.
    MainListView clearAll();

    // btnDelFile and btnConvert follow the main list's checks, btnConvert2 the contents list's.
    bool mainCommandsEnabled() const { return main_.anyChecked(); }
    bool contentsCommandsEnabled() const { return contents_.anyChecked(); }

private:
    ListModel main_;
    ListModel contents_;
};
