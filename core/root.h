// Root of every core-library and file-format class: an intrusive count, two notification
// hooks and a class name for diagnostics; plus the bounded C-string helpers.
#pragma once

class QLSRootClass {
public:
    QLSRootClass() = default;
    QLSRootClass(const QLSRootClass&) : refCount_(0) {}
    QLSRootClass& operator=(const QLSRootClass&) { return *this; }

    virtual const char* _classname();
    virtual void _addRefCalled(int newCount);
    virtual void _releaseCalled(int newCount);
    virtual ~QLSRootClass() = default;

    int _addRef();
    // Destroys the object when the count drops to 0 or below; the caller must not touch it then.
    int _release();

private:
    int refCount_ = 0;
};

void _delete(QLSRootClass* object);

char* _strCopyLimited(char* destination, const char* source, int size);
char* _strConcatLimited(char* buffer, const char* source, int size);

// The process-wide lock taken by _release; it exists while _addRef calls are unmatched.
void _initReleaseMutex();
void _doneReleaseMutex();
void _lockReleaseMutex();
void _unlockReleaseMutex();
