// Root object, release lock and bounded string copies.
#include "core/root.h"

#include "core/debug.h"

#include <cstring>
#include <mutex>
#include <optional>

namespace {

// Created by the first user and destroyed by the last. While it is empty, the lock functions only
// count depth.
std::optional<std::recursive_mutex> releaseMutex;
int releaseMutexUsers = 0;
// Depth is used only in the debug messages.
int releaseMutexDepth = 0;

} // namespace

const char* QLSRootClass::_classname() { return "Available only with DEBUG_LEVEL > 0!"; }
void QLSRootClass::_addRefCalled(int) {}
void QLSRootClass::_releaseCalled(int) {}

int QLSRootClass::_addRef()
{
    _initReleaseMutex();
    // Each _addRef registers one mutex user, and each _release ends by removing one through
    // _doneReleaseMutex.
    const int count = ++refCount_;
    _addRefCalled(count);
    dbg::show2(5, "%s::_addRef(): %i", _classname(), count);
    return count;
}

int QLSRootClass::_release()
{
    _lockReleaseMutex();
    int count = --refCount_;
    _releaseCalled(count);
    dbg::show2(5, "%s::_release(): %i", _classname(), count);
    if (count <= 0) {
        // The name is read before the delete so it can still be logged afterwards. Once a count
        // reaches zero or below it is reported as 0.
        const char* name = _classname();
        dbg::show2(5, "%s::_release(): deleting...", name);
        delete this;
        dbg::show2(5, "%s::_release(): deleted.", name);
        count = 0;
    }
    // From here on only globals are used, since this object may already be deleted.
    _unlockReleaseMutex();
    _doneReleaseMutex();
    return count;
}

void _delete(QLSRootClass* object) { delete object; }

char* _strCopyLimited(char* destination, const char* source, int size)
{
    std::strncpy(destination, source, static_cast<size_t>(size));
    // strncpy leaves no terminator when source is size characters or longer. This line adds one,
    // keeping at most size-1 characters, so size must be at least 1.
    destination[size - 1] = '\0';
    return destination;
}

char* _strConcatLimited(char* buffer, const char* source, int size)
{
    const size_t length = std::strlen(buffer);
    const int room = size - static_cast<int>(length);
    // A buffer that already fills size leaves no room, and nothing is appended. With size 8,
    // buffer "abcde" and source "xyz", room is 3, two characters are copied, and the result is
    // "abcdexy".
    if (room > 0) {
        // One byte of the room is the terminator, so the copy never reaches buffer[size].
        const size_t copied = strnlen(source, static_cast<size_t>(room - 1));
        std::memcpy(buffer + length, source, copied);
        buffer[length + copied] = '\0';
        buffer[size - 1] = '\0';
    }
    return buffer;
}

void _initReleaseMutex()
{
    // The first user creates the mutex; the others only add to the count.
    if (releaseMutexUsers == 0)
        releaseMutex.emplace();
    ++releaseMutexUsers;
}

void _doneReleaseMutex()
{
    // The last user destroys the mutex. A call when the count is already zero does nothing.
    if (releaseMutexUsers == 1) {
        releaseMutex.reset();
        releaseMutexUsers = 0;
    } else if (releaseMutexUsers > 1) {
        --releaseMutexUsers;
    }
}

void _lockReleaseMutex()
{
    dbg::show3(110, "Locking release mutex...");
    if (releaseMutex)
        releaseMutex->lock();
    ++releaseMutexDepth;
    dbg::show3(110, "Release mutex locked (%i).", releaseMutexDepth);
}

void _unlockReleaseMutex()
{
    dbg::show3(110, "Unlocking release mutex...");
    if (releaseMutex)
        releaseMutex->unlock();
    --releaseMutexDepth;
    dbg::show3(110, "Release mutex unlocked (%i).", releaseMutexDepth);
}
