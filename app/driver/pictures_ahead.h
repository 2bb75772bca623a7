// A station's camera pictures developed as JPEG on a thread lent by the run's workers while the
// conversion goes on with the raw scan; the conversion takes each when it reaches the picture's entry.
#pragma once

#include "platform/workers.h"

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

class PicturesAhead {
public:
    // An entry of the archive, by index and the name the archive gives it.
    struct Entry {
        int index;
        std::string name;
    };

    PicturesAhead() = default;
    // Stops (see stop).
    ~PicturesAhead();
    PicturesAhead(const PicturesAhead&) = delete;
    PicturesAhead& operator=(const PicturesAhead&) = delete;

    // Stops any earlier run, then develops the entries of the archive file, in order, on a
    // thread lent by workers, with an archive reader and stream of its own, into a private
    // temporary folder; each development shares the helpers the workers have left. False
    // (nothing started) when no helper is free or no folder can be made.
    bool start(platform::Workers& workers, const std::string& archivePath, std::vector<Entry> entries);
    // No further picture is started; waits for the one under way, then forgets every result and
    // removes the folder with them. Nothing of the run outlives this call.
    void stop();
    // The developed picture of the entry, waiting while it is being developed; empty when the
    // entry is not one of the run's, its development failed (the caller develops it again, which
    // reports why as always) or had not started (it is then left to the caller, and never
    // started here). The file is the caller's to move; each entry is answered once.
    std::string take(int index, const std::string& name);

private:
    enum class State { Waiting, Developing, Developed, Failed, Taken };

    void develop(platform::Workers& workers, const std::stop_token& stopping);
    // The next entry still waiting, now marked as being developed; -1 when there is none or a
    // stop was asked for.
    int next(const std::stop_token& stopping);
    void finish(int entry, bool developed);
    std::string pathOf(int entry) const;

    std::string archivePath_;
    std::string folder_;
    std::vector<Entry> entries_;
    std::mutex mutex_;
    std::condition_variable finished_;
    std::vector<State> states_;  // guarded by mutex_ while a run is under way
    std::stop_source stopping_;
    platform::Workers::Loan developing_;  // last: ended before the state it works on
};
