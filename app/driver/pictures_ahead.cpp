// The development thread of PicturesAhead and the hand-over of its pictures.
#include "app/driver/pictures_ahead.h"

#include "app/driver/jpeg_stream.h"
#include "archive/archive_reader.h"
#include "camera/camera_raw_to_jpeg.h"
#include "camera/development_workspace.h"
#include "core/qls_file_stream.h"
#include "platform/file_system.h"
#include "platform/utf8_path.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

PicturesAhead::~PicturesAhead() { stop(); }

bool PicturesAhead::start(platform::Workers& workers, const std::string& archivePath, std::vector<Entry> entries)
{
    // Stopping first ends any earlier thread and removes its folder before the members are
    // overwritten.
    stop();
    if (entries.empty())
        return false;
    folder_ = platform::createTempFolder("QrlManager-pictures-");
    if (folder_.empty())
        return false;
    archivePath_ = archivePath;
    entries_ = std::move(entries);
    // states_ runs parallel to entries_, so one position names the same entry in both.
    states_.assign(entries_.size(), State::Waiting);
    // A fresh source is needed because stop() has already requested a stop on the old one. The
    // thread gets the new source's token.
    stopping_ = std::stop_source();
    // workers is captured by reference, so it must outlive the loan. A loan that converts to false
    // means no helper was lent.
    developing_ = workers.lend([this, &workers, stopping = stopping_.get_token()] { develop(workers, stopping); });
    if (developing_)
        return true;
    // This removes the folder just made and clears the entries.
    stop();
    return false;
}

void PicturesAhead::stop()
{
    // The stop is requested before the join, so next() returns -1 after the picture under way.
    stopping_.request_stop();
    // Whatever went wrong on the thread is left to the conversion, which develops the entries again.
    try {
        developing_.join();
    } catch (...) {
    }
    // The entries and states are cleared only after the join, once the thread has stopped reading
    // them.
    entries_.clear();
    states_.clear();
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(platform::utf8Path(folder_), ignored);
        folder_.clear();
    }
}

std::string PicturesAhead::take(int index, const std::string& name)
{
    std::unique_lock lock(mutex_);
    for (size_t entry = 0; entry < entries_.size(); ++entry) {
        if (entries_[entry].index != index || entries_[entry].name != name)
            continue;
        // The wait lasts only while the entry is Developing. A Waiting entry is marked Taken at
        // once, so next() never starts it.
        finished_.wait(lock, [&] { return states_[entry] != State::Developing; });
        const bool developed = states_[entry] == State::Developed;
        states_[entry] = State::Taken;
        // A second take of the same entry finds it Taken and gets an empty string.
        return developed ? pathOf(int(entry)) : std::string();
    }
    return {};
}

void PicturesAhead::develop(platform::Workers& workers, const std::stop_token& stopping)
{
    QLSFileStream file(0);
    const bool opened = file.Open(archivePath_.c_str(), QLSFileStream::ofRead) == 0;
    QLSArchiveFileReader archive(&file);
    // When the archive cannot be read, the loop still runs and marks each entry Failed, so a
    // waiting take wakes and gets an empty string.
    const bool readable = opened && archive.Read() == 0;
    DevelopmentWorkspace workspace(workers);
    for (int entry = next(stopping); entry >= 0; entry = next(stopping)) {
        bool developed = false;
        // Whatever goes wrong here is left to the conversion, which develops the entry again.
        try {
            // entries_ is not changed while the thread runs, because stop() clears it only after
            // the join.
            const Entry& wanted = entries_[size_t(entry)];
            const char* name = readable ? archive.GetFileName(wanted.index) : nullptr;
            // The name is compared so that an index no longer naming the expected entry is not
            // developed.
            QLSStream* stream = name != nullptr && wanted.name == name ? archive.GetStream(wanted.index) : nullptr;
            // Stored JPEG pictures are copied, not developed.
            if (stream != nullptr && !isJpegStream(stream))
                developed = cameraRawToJpeg(stream, pathOf(entry).c_str(), &workspace) == 1;
        } catch (...) {
            developed = false;
        }
        finish(entry, developed);
    }
}

int PicturesAhead::next(const std::stop_token& stopping)
{
    const std::lock_guard lock(mutex_);
    // The stop is tested under the lock, before an entry is picked, so no new entry starts after a
    // stop request.
    if (stopping.stop_requested())
        return -1;
    for (size_t entry = 0; entry < states_.size(); ++entry) {
        if (states_[entry] == State::Waiting) {
            states_[entry] = State::Developing;
            return int(entry);
        }
    }
    return -1;
}

void PicturesAhead::finish(int entry, bool developed)
{
    {
        const std::lock_guard lock(mutex_);
        // The state is set under the lock, and the notification comes after the lock is released,
        // which wakes any take waiting on this entry.
        states_[size_t(entry)] = developed ? State::Developed : State::Failed;
    }
    finished_.notify_all();
}

// The file is named by its position in entries_, not its archive index. Position 3 gives
// "<folder>/3.jpeg".
std::string PicturesAhead::pathOf(int entry) const { return folder_ + "/" + std::to_string(entry) + ".jpeg"; }
