// PatchParameterPlug: a document plug as the patch memory sees it, the plug
// a patch parameter stands for. The document tree's plug class (CPlug2)
// implements it, so that the patch memory reaches the plug, its module and
// the archive object without depending on the document tree.
//
// User-interface thread only.
#pragma once

#include "platform/cstring.h"

#include <cstdint>

class CArchive;
class CDocOb;
class CObject;
class generic_feature;

class PatchParameterPlug {
public:
    // The plug's value as text (through its feature when it has one), and
    // its datatype code: what a new patch parameter starts from.
    virtual CString GetValueText() = 0;
    virtual int GetDatatype() = 0;
    // The feature a patch parameter binds to; null when the plug has none.
    virtual generic_feature* GetFeature() = 0;
    // The plug as an archive object (a patch parameter stores a reference to
    // its plug).
    virtual CObject* GetPlugObject() = 0;
    // The plug's module: its title (empty without a module), the module as a
    // document object (for the engine twin's handle; null without one), and
    // the plug's position among the module's parameter plugs (-1 without a
    // module).
    virtual CString GetModuleTitle() = 0;
    virtual CDocOb* GetModuleObject() = 0;
    virtual int32_t GetModuleParameterPlugIndex() = 0;

protected:
    ~PatchParameterPlug() = default;
};

// Reads a plug reference written by StorePatchParameterPlug: null for the
// null reference. The object must be of the document's plug class ("CPlug2"
// or a class derived from it), else the archive's bad-class error, as for
// any reference of the wrong class; without that class registered no plug
// can be read and any reference other than null is refused the same way.
PatchParameterPlug* LoadPatchParameterPlug(CArchive& ar);
// Writes the plug's reference (null: the null reference).
void StorePatchParameterPlug(CArchive& ar, PatchParameterPlug* plug);
