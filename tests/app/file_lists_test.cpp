// The main list and the archive contents list: adding, selecting, removing, and what a change
// of the main list's selection shows.
#include "app/driver/list_model.h"

#include "archive/archive_builder.h"
#include "core/qls_memory_stream.h"
#include "support/temp_dir.h"
#include "support/text_files.h"
#include "tools/q4sim/lib/station_writer.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using testing_support::writeText;

// Gathers the visible names of a list, in order, so a whole list can be compared with one
// expectation.
std::vector<std::string> texts(const ListModel& list)
{
    std::vector<std::string> result;
    for (const ListItem& item : list.items())
        result.push_back(item.text);
    return result;
}

// A small station with one picture per camera, so every entry kind is present.
std::string writeStation(const testing_support::TempDir& dir, const std::string& name)
{
    q4sim::StationSettings settings;
    settings.name = "Station7";
    settings.scan.columns = 16;
    settings.scan.pointsPerColumn = 20;
    // One picture per camera is enough to give the archive every entry kind;
    // FillsContentsFromASyntheticStation counts seven entries.
    settings.pictures.perCamera = 1;
    settings.pictures.width = 64;
    settings.pictures.height = 48;
    const std::string path = dir.file(name);
    EXPECT_EQ(q4sim::writeStationFile(settings, path.c_str()), 0);
    return path;
}

TEST(FileLists, AddItemSplitsThePathAndRefusesRepeatsAndUnknownTypes)
{
    FileLists lists;
    EXPECT_EQ(lists.AddItem("/survey/day1/station.q4a", -1), 0);
    // A repeat is refused with -1 even when its letter case differs.
    EXPECT_EQ(lists.AddItem("/survey/day1/STATION.Q4A", -1), -1);
    // A repeat is judged by file name alone, so the same name in another folder is refused too.
    EXPECT_EQ(lists.AddItem("/survey/day2/Station.q4a", -1), -1);
    // A name with no known type is refused.
    EXPECT_EQ(lists.AddItem("/survey/day1/photo.jpeg", -1), -1);
    // The return value is the new item's index in the main list, counted over the items accepted
    // so far.
    EXPECT_EQ(lists.AddItem("scan.q4r", -1), 1);
    EXPECT_EQ(lists.AddItem("/survey/x.Q4S", -1), 2);

    ASSERT_EQ(lists.mainList().count(), 3);
    const ListItem& archive = *lists.mainList().item(0);
    EXPECT_EQ(archive.text, "station.q4a");
    // The folder part is kept with its trailing slash, and path() joins it back to the name.
    EXPECT_EQ(archive.tagString, "/survey/day1/");
    EXPECT_EQ(archive.tag, ftArchive);
    EXPECT_EQ(archive.entryIndex, -1);
    EXPECT_FALSE(archive.checked);
    EXPECT_EQ(archive.path(), "/survey/day1/station.q4a");
    // A name without a folder keeps an empty folder part.
    EXPECT_EQ(lists.mainList().item(1)->tagString, "");
    EXPECT_EQ(lists.mainList().item(2)->tag, ftGrid);
    EXPECT_TRUE(lists.contentsList().empty());

    // Any entry index, 0 included, goes to the contents list, which keeps its own names.
    EXPECT_EQ(lists.AddItem("station.q4a", "", ftArchive, 0), 0);
    EXPECT_EQ(lists.AddItem("scan.q4r", "", ftRawScan, 4), 1);
    EXPECT_EQ(lists.contentsList().item(1)->entryIndex, 4);
    EXPECT_EQ(lists.mainList().count(), 3);
}

TEST(FileLists, AddingFilesSelectsTheLastItemAndShowsItsContents)
{
    testing_support::TempDir dir;
    const std::string archive = writeStation(dir, "station.q4a");
    FileLists lists;

    // first.q4r is never written to disk, yet it is listed: adding checks names only.
    std::optional<MainListView> view = lists.addFiles({dir.file("first.q4r"), archive}, true);
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(lists.mainList().selectedIndex(), 1);
    EXPECT_TRUE(lists.mainList().item(1)->selected);
    EXPECT_FALSE(lists.mainList().item(0)->selected);
    EXPECT_TRUE(view->contentsVisible);
    // The archive shows its contents panel but no preview, even with previews on.
    EXPECT_EQ(view->preview.kind, PreviewKind::None);
    EXPECT_FALSE(lists.contentsList().empty());

    // Nothing new: the last item is selected already, so nothing is redone.
    EXPECT_FALSE(lists.addFiles({archive, dir.file("other.doc")}, true).has_value());
    // An empty list stays without a selection.
    FileLists empty;
    EXPECT_FALSE(empty.addFiles({dir.file("other.doc")}, true).has_value());
    EXPECT_EQ(empty.mainList().selectedIndex(), -1);
}

TEST(FileLists, SelectionChangeShowsContentsOrAsksForAPreview)
{
    struct Case {
        const char* path;
        bool previewOn;
        PreviewKind preview;
    };
    // Only raw scans, camera images and calibrations ask for a preview, and only with previews on.
    // The other types never do.
    const Case cases[] = {
        {"/in/a.q4r", true, PreviewKind::RawScan},    {"/in/a.q4r", false, PreviewKind::None},
        {"/in/a.q4i", true, PreviewKind::CameraImage}, {"/in/a.q4i", false, PreviewKind::None},
        {"/in/a.cal", true, PreviewKind::Calibration}, {"/in/a.cal", false, PreviewKind::None},
        {"/in/a.q4s", true, PreviewKind::None},       {"/in/a.q4m", true, PreviewKind::None},
        {"/in/a.txt", true, PreviewKind::None},
    };
    for (const Case& c : cases) {
        FileLists lists;
        ASSERT_EQ(lists.AddItem(c.path, -1), 0);
        // A contents item left over from an earlier archive. Selecting a file that is not an
        // archive must empty the contents list.
        lists.AddItem("left.q4r", "", ftRawScan, 0); // from a previous archive
        const std::optional<MainListView> view = lists.selectMain(0, c.previewOn);
        ASSERT_TRUE(view.has_value()) << c.path;
        EXPECT_FALSE(view->contentsVisible) << c.path;
        EXPECT_TRUE(lists.contentsList().empty()) << c.path;
        EXPECT_EQ(view->preview.kind, c.preview) << c.path;
        // A preview carries the full path of the selected file; without a preview the path stays
        // empty.
        EXPECT_EQ(view->preview.path, c.preview == PreviewKind::None ? "" : c.path) << c.path;
    }

    // An archive that cannot be read still shows its (empty) contents panel.
    FileLists lists;
    lists.AddItem("/nowhere/missing.q4a", -1);
    const std::optional<MainListView> view = lists.selectMain(0, true);
    ASSERT_TRUE(view.has_value());
    // The contents panel shows for any archive, even one that cannot be read; it is just left
    // empty.
    EXPECT_TRUE(view->contentsVisible);
    EXPECT_TRUE(lists.contentsList().empty());
    // Losing the selection hides everything.
    const std::optional<MainListView> none = lists.selectMain(-1, true);
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->contentsVisible);
    // A second deselect changes nothing and returns no view, and so does an index past the end of
    // the list.
    EXPECT_FALSE(lists.selectMain(-1, true).has_value());
    EXPECT_FALSE(lists.selectMain(7, true).has_value());
}

TEST(FileLists, FillsContentsFromASyntheticStation)
{
    testing_support::TempDir dir;
    const std::string archive = writeStation(dir, "station.q4a");
    FileLists lists;
    lists.AddItem("stale.q4r", "", ftRawScan, 0);
    // The stale item is selected first, so the check below can show that filling the list clears
    // the selection.
    lists.contentsList().select(0);

    // The return value counts the entries added: seven for this station.
    EXPECT_EQ(lists.FillQ4AContents(archive), 7);
    const ListModel& contents = lists.contentsList();
    EXPECT_EQ(contents.selectedIndex(), -1);
    // The stale item stays: filling only adds; the selection change empties the list first.
    ASSERT_EQ(contents.count(), 8);
    std::vector<TQFileType> types;
    for (int i = 1; i < contents.count(); ++i) {
        const ListItem& item = *contents.item(i);
        // Entry indexes count from 0 in archive order, even though the stale item shifts list
        // positions by one.
        EXPECT_EQ(item.entryIndex, i - 1) << item.text;
        EXPECT_EQ(item.tagString, "") << item.text;
        EXPECT_EQ(item.tag, getFileTypeFromName(item.text)) << item.text;
        types.push_back(item.tag);
    }
    EXPECT_EQ(types, (std::vector<TQFileType>{ftRawScan, ftScanNotes, ftText, ftCameraImage, ftCameraImage,
                                              ftCalibration, ftCalibration}));
    // The raw scan entry is named after the station name in the settings.
    EXPECT_EQ(contents.item(1)->text, "Station7.q4r");
}

TEST(FileLists, ContentsLeaveOutUnknownTypesAndRepeatedNames)
{
    testing_support::TempDir dir;
    const std::string archive = dir.file("built.q4a");
    {
        const char* names[] = {"scan.q4r", "photo.jpeg", "SCAN.Q4R", "cams/U_Q410.cal", "notes.txt"};
        QLSMemoryStream streams[5];
        QLSArchiveFileBuilder builder;
        for (int i = 0; i < 5; ++i) {
            streams[i].Write("payload", 7);
            // Add returns the position of each entry in the archive, 0 to 4.
            ASSERT_EQ(builder.Add(&streams[i], names[i], ""), i);
        }
        ASSERT_EQ(builder.SaveTo(archive.c_str()), 0);
    }
    FileLists lists;
    // Of five entries, photo.jpeg has no known type and SCAN.Q4R repeats scan.q4r in another case,
    // so three are listed.
    EXPECT_EQ(lists.FillQ4AContents(archive), 3);
    EXPECT_EQ(texts(lists.contentsList()), (std::vector<std::string>{"scan.q4r", "U_Q410.cal", "notes.txt"}));
    // The folder part of an entry name goes to tagString and only U_Q410.cal is shown.
    EXPECT_EQ(lists.contentsList().item(1)->tagString, "cams/");
    // entryIndex keeps the archive position (3 and 4) even though the items sit at list positions
    // 1 and 2.
    EXPECT_EQ(lists.contentsList().item(1)->entryIndex, 3);
    EXPECT_EQ(lists.contentsList().item(2)->entryIndex, 4);
}

TEST(FileLists, MissingOrCorruptArchivesListNothing)
{
    testing_support::TempDir dir;
    const std::string good = writeStation(dir, "good.q4a");
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 100u);

    std::string wrongMagic = bytes;
    // Flipping bits of the first byte spoils the header while the length stays the same.
    wrongMagic[0] ^= 0x5A;
    writeText(dir.file("magic.q4a"), wrongMagic);
    writeText(dir.file("short.q4a"), bytes.substr(0, 5));
    writeText(dir.file("empty.q4a"), "");

    // A missing file, a wrong header, a 5-byte stub and an empty file all give a negative result
    // and list nothing.
    for (const char* name : {"missing.q4a", "magic.q4a", "short.q4a", "empty.q4a"}) {
        FileLists lists;
        EXPECT_LT(lists.FillQ4AContents(dir.file(name)), 0) << name;
        EXPECT_TRUE(lists.contentsList().empty()) << name;
    }
    FileLists lists;
    // A folder path is refused the same way.
    EXPECT_LT(lists.FillQ4AContents(dir.path()), 0);
}

TEST(FileLists, DeleteRemovesCheckedItemsAndClearTakesAll)
{
    FileLists lists;
    lists.addFiles({"/a/one.q4r", "/a/two.q4i", "/a/three.cal", "/a/four.q4s"}, false);
    // Adding with this argument still selects the last added item.
    ASSERT_EQ(lists.mainList().selectedIndex(), 3);
    // The main commands are enabled only while at least one item is checked.
    EXPECT_FALSE(lists.mainCommandsEnabled());

    // With nothing checked the delete button removes nothing, but the selection goes.
    std::optional<MainListView> view = lists.deleteChecked(false);
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(lists.mainList().count(), 4);
    EXPECT_EQ(lists.mainList().selectedIndex(), -1);

    lists.mainList().setChecked(0, true);
    lists.mainList().setChecked(2, true);
    // Checking an index past the end is ignored: only two items end up checked.
    lists.mainList().setChecked(9, true);
    EXPECT_TRUE(lists.mainCommandsEnabled());
    const std::vector<ListItem> checked = lists.mainList().checkedItems();
    ASSERT_EQ(checked.size(), 2u);
    EXPECT_EQ(checked[1].text, "three.cal");

    lists.selectMain(1, false);
    view = lists.deleteChecked(false);
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(texts(lists.mainList()), (std::vector<std::string>{"two.q4i", "four.q4s"}));
    // Deleting clears the selection too, even when the selected item was not removed.
    EXPECT_EQ(lists.mainList().selectedIndex(), -1);
    for (const ListItem& item : lists.mainList().items())
        EXPECT_FALSE(item.selected);
    EXPECT_FALSE(lists.mainCommandsEnabled());

    // An entry is checked in the contents list so the clear below can be seen to drop it and
    // disable the contents commands.
    lists.AddItem("entry.q4r", "", ftRawScan, 0);
    lists.contentsList().setChecked(0, true);
    EXPECT_TRUE(lists.contentsCommandsEnabled());
    lists.selectMain(0, true);
    const MainListView cleared = lists.clearAll();
    EXPECT_FALSE(cleared.contentsVisible);
    EXPECT_EQ(cleared.preview.kind, PreviewKind::None);
    EXPECT_TRUE(lists.mainList().empty());
    EXPECT_TRUE(lists.contentsList().empty());
    EXPECT_EQ(lists.mainList().selectedIndex(), -1);
    EXPECT_FALSE(lists.contentsCommandsEnabled());
}

TEST(FileLists, DroppedFilesAddOnlyArchivesAndSelectNothing)
{
    FileLists lists;
    lists.addFiles({"/a/scan.q4r"}, true);
    const std::optional<MainListView> view =
        lists.dropFiles({"/b/one.Q4A", "/b/two.q4r", "/b/three.q4a", "/c/ONE.q4a"}, true);
    ASSERT_TRUE(view.has_value());
    EXPECT_FALSE(view->contentsVisible);
    EXPECT_EQ(texts(lists.mainList()), (std::vector<std::string>{"scan.q4r", "one.Q4A", "three.q4a"}));
    // A drop clears the selection, so nothing is selected afterwards.
    EXPECT_EQ(lists.mainList().selectedIndex(), -1);
    // Here an archive is added, yet no view is returned because the selection, already empty, does
    // not change.
    EXPECT_FALSE(lists.dropFiles({"/b/four.q4a"}, true).has_value());
    EXPECT_EQ(lists.mainList().count(), 4);
}

} // namespace
