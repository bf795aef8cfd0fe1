#pragma once
// The root of the framework's class tree as far as the window layer needs it. The run-time class
// support (names, dynamic creation, serialisation) joins it from the archive module.
class CObject
{
public:
    virtual ~CObject() = default;

protected:
    CObject() = default;
};
