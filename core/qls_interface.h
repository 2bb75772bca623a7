// The empty base of the core library's interfaces (streamer, progress).
#pragma once

class QLSInterface {
public:
    virtual ~QLSInterface() = default;
};
