// ProgramContainer: a container as the patch memory's parameters and the
// host parameter table see it: its programs, the parameters of its tree and
// its patch memory. The document tree's container (CContainer) implements
// it; the patch memory never depends on the tree itself.
//
// User-interface thread only.
#pragma once

#include "platform/cstring.h"

#include <vector>

class CPatchManager;
class generic_parameter;

class ProgramContainer {
public:
    virtual int GetCurrentProgram() = 0;
    virtual void SetProgram(int program) = 0;
    virtual CString GetProgramName(int program) = 0;
    // The name of the current program as program files carry it.
    virtual CString GetFxProgramName() = 0;
    virtual void SetFxProgramName(const CString& name) = 0;
    // Every parameter of the container's tree, in its parameter walk.
    virtual void CollectParameters(std::vector<generic_parameter*>& list) = 0;
    // The patch memory the container's patch parameters are kept in; null
    // when none.
    virtual CPatchManager* GetPatchManager() = 0;

protected:
    ~ProgramContainer() = default;
};
