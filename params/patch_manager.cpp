/*
 * Holds a bank of patch parameters in a map that owns them by handle, along with the current
 * program and the stored program names. Parameters arrive from a loaded document or are made on
 * the first request for a plug; either way they get their manager, enter the map and are then
 * registered with the engine link if one is set. Changing or copying a program is passed on to
 * each parameter. A chunk carries names and values out and back in, and it is parsed completely
 * into temporary storage before anything is applied, so data that fails while being parsed changes
 * nothing.
 */
#include "params/patch_manager.h"

#include "docmodel/doc_context.h"
#include "docmodel/utilities.h"
#include "params/generic_parameter.h"
#include "params/patch_parameter_plug.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/message_box.h"

#include <limits>
#include <new>
#include <utility>

IMPLEMENT_SERIAL(CPatchManager, CObject, 1)

namespace {

// -1 is outside the bank too, so methods that take -1 for the current program replace it before
// this test.
bool IsProgram(int32_t program) { return program >= 0 && program < kPatchProgramCount; }

bool IsChunkFormat(uint32_t format) {
    return format == kChunkFormatCurrent || format == kChunkFormatIds || format == kChunkFormatPositions ||
           format == kChunkFormatNames;
}

int32_t ReadCount(CArchive& ar, uint64_t minBytesEach, const char* what) {
    int32_t count = 0;
    ar >> count;
    if (count < 0) ar.Fail(CArchiveException::genericException, what);
    // Checked before callers loop or allocate, so a damaged count fails at once: 1000 elements of
    // at least 5 bytes need 5000 bytes left in the archive.
    ar.EnsureRemaining(uint64_t(count), minBytesEach);
    return count;
}

}  // namespace

// Everything a chunk holds, read before anything changes.
struct CPatchManager::ChunkContents {
    struct Entry {
        // Null when nothing matched the stored entry; its texts are then read but not kept.
        generic_parameter* parameter = nullptr;
        // The value texts of programs inside the bank, in stored order.
        std::vector<std::pair<int32_t, CString>> texts;
    };
    struct Block {
        // Borrowed from the manager's map, so the parameter must not be removed between parsing
        // and commit.
        PatchParameter_base* parameter = nullptr;
        std::unique_ptr<PatchParameter_base::ProgramBlock> values;
    };

    // The bounds are inclusive and start as an empty range; a bank chunk with zero programs gives
    // the same 0 to -1.
    int32_t first = 0;
    int32_t last = -1;
    std::vector<std::pair<int32_t, CString>> names;
    std::vector<Entry> entries;
    std::vector<Block> blocks;
    bool mismatch = false;
};

CPatchManager::CPatchManager() = default;

CPatchManager::CPatchManager(CContainer* owner) : owner_(owner) {}

CPatchManager::~CPatchManager() {
    // Done while the parameters still exist, because leaving the link unregisters each of them by
    // its message handle.
    SetEngineLink(nullptr);
    while (!parameters_.empty()) parameters_.erase(parameters_.begin());
}

// ---------------------------------------------------------------------------
// Document form

void CPatchManager::Serialize(CArchive& ar) {
    RequireLoading(ar);
    DocLoadScope scope(ar, this);
    const int32_t version = GetDocumentVersion(ar);

    int32_t current = 0;
    ar >> current;
    // A program outside the bank cannot be current: slot 0 is used instead.
    currentProgram_ = IsProgram(current) ? current : 0;

    // An entry takes at least 5 bytes: 4 for the program number and 1 for the string.
    const int32_t nameCount = ReadCount(ar, 5, "negative count of program names");
    for (int32_t i = 0; i < nameCount; ++i) {
        int32_t program = 0;
        CString name;
        ar >> program >> name;
        // A name outside the bank is still read, to keep the archive in step, and then dropped. A
        // repeated program keeps its last name.
        if (IsProgram(program)) names_[program] = name;
    }

    if (version < kPatchManagerParamsVersion) return;

    auto readEntry = [&](int32_t typeId) {
        std::unique_ptr<PersistentObject> object = CreatePersistentObject(typeId);
        // An object of another class also gives null here, and fails the load like an unknown
        // type.
        auto* parameter = dynamic_cast<PatchParameter_base*>(object.get());
        if (!parameter) {
            CString why;
            why.Format("The document holds a patch parameter of unknown type %d", int(typeId));
            if (DocumentLoadContext* context = ::GetLoadContext(ar)) context->SetFailureText(why);
            ar.Fail(CArchiveException::badClass, why);
        }
        // Ownership passes from the base pointer to the typed one, so the object is deleted if
        // reading it fails or its handle is taken.
        object.release();
        std::unique_ptr<PatchParameter_base> owned(parameter);
        owned->Serialize(ar);
        owned->SetPatchManager(this);
        const int32_t handle = owned->GetHandle();
        // A second entry under a taken handle is dropped (and deleted).
        if (parameters_.count(handle)) return;
        // Taken before the move empties the owning pointer; the object itself stays at the same
        // address.
        PatchParameter_base* entered = owned.get();
        parameters_.emplace(handle, std::move(owned));
        RegisterWithLink(entered);
    };

    // Documents before this version put a count in front of the entries; later ones end the list
    // with a negative type id, which has no entry behind it.
    if (version < kPatchManagerListVersion) {
        const int32_t count = ReadCount(ar, 4, "negative count of patch parameters");
        for (int32_t i = 0; i < count; ++i) {
            int32_t typeId = 0;
            ar >> typeId;
            readEntry(typeId);
        }
    } else {
        for (;;) {
            int32_t typeId = 0;
            ar >> typeId;
            if (typeId < 0) break;
            readEntry(typeId);
        }
    }
}

// ---------------------------------------------------------------------------
// Programs

void CPatchManager::SetCurrentProgram(int32_t program) {
    // Choosing the current program again, or one outside the bank, leaves the parameters alone.
    if (program == currentProgram_ || !IsProgram(program)) return;
    // Set before the loop, so a parameter that asks the manager during SetProgram finds the new
    // number.
    currentProgram_ = program;
    for (auto& entry : parameters_) entry.second->SetProgram(program);
}

void CPatchManager::CopyProgram(int32_t first, int32_t last) {
    // The current program is the source. Only parameter values are copied; the program names stay
    // as they are.
    for (auto& entry : parameters_) entry.second->CopyProgram(currentProgram_, first, last);
}

CString CPatchManager::GetProgramName(int32_t program) const {
    if (program == -1) program = currentProgram_;
    auto it = names_.find(program);
    if (it != names_.end()) return it->second;
    CString name;
    // The default counts from 1 and pads to three places, so program 9 reads "Patch  10". It is
    // not stored.
    name.Format("Patch %3d", int(program) + 1);
    return name;
}

void CPatchManager::SetProgramName(int32_t program, const CString& name) {
    if (program == -1) program = currentProgram_;
    if (!IsProgram(program)) return;
    names_[program] = name;
}

bool CPatchManager::HasProgramName(int32_t program) const {
    if (program == -1) program = currentProgram_;
    // True for a stored name only; a program that merely shows the default text gives false.
    return names_.count(program) != 0;
}

// ---------------------------------------------------------------------------
// Parameters

PatchParameter_base* CPatchManager::FindParameterForPlug(const PatchParameterPlug* plug) const {
    if (!plug) return nullptr;
    // The map is keyed by handle, so finding a plug means going through the entries.
    for (const auto& entry : parameters_)
        if (entry.second->GetPlug() == plug) return entry.second.get();
    return nullptr;
}

PatchParameter_base* CPatchManager::GetOrCreateParameterForPlug(PatchParameterPlug* plug) {
    if (!plug) return nullptr;
    PatchParameter_base* parameter = FindParameterForPlug(plug);
    if (!parameter) {
        // The plug's present text becomes the new parameter's starting value, converted to suit
        // its datatype: "3" on an enum plug starts the parameter at 3.
        const CString text = plug->GetValueText();
        std::unique_ptr<PatchParameter_base> made;
        switch (plug->GetDatatype()) {
            case PP_TYPE_ENUM:
                made = std::make_unique<PatchParameterEnum>(short(StringToLong(text, 10)));
                break;
            case PP_TYPE_TEXT:
                made = std::make_unique<PatchParameterText>(text);
                break;
            case PP_TYPE_BOOL:
                // A number other than 0 counts as true, so "2" gives the same result as "1".
                made = std::make_unique<PatchParameterBool>(StringToLong(text, 10) != 0);
                break;
            case PP_TYPE_FLOAT:
                made = std::make_unique<PatchParameterFloat>(float(StringToDouble(text)));
                break;
            case PP_TYPE_INT:
                made = std::make_unique<PatchParameterInt>(int(StringToLong(text, 10)));
                break;
            default:
                // No patch parameter type holds this datatype.
                return nullptr;
        }
        if (plug->GetModuleObject()) made->GetNameVariable().SetValue(plug->GetModuleTitle());
        // FindParameterForPlug compares this pointer; without it the next request for the plug
        // would make a second parameter.
        made->SetPlug(plug);
        // A new parameter takes the lowest free handle.
        made->SetHandle(-1);
        parameter = made.get();
        Register(std::move(made));
    }
    // Runs on each request and not just on creation, so a parameter that already existed is bound
    // to the plug's feature as well.
    parameter->BindFeature(plug->GetFeature());
    return parameter;
}

void CPatchManager::Register(std::unique_ptr<PatchParameter_base> parameter) {
    if (!parameter) return;
    parameter->SetPatchManager(this);
    int32_t handle = parameter->GetHandle();
    // A free handle of 0 or above is kept. Otherwise the search takes the first gap: with 0, 1 and
    // 3 in use the parameter gets 2.
    if (handle < 0 || parameters_.count(handle)) {
        handle = 0;
        while (parameters_.count(handle)) ++handle;
        // Keeps the parameter's own handle equal to its map key, which is what WriteChunk stores
        // and ParseChunk looks up.
        parameter->SetHandle(handle);
    }
    PatchParameter_base* entered = parameter.get();
    parameters_.emplace(handle, std::move(parameter));
    RegisterWithLink(entered);
}

void CPatchManager::RemoveParameterForPlug(const PatchParameterPlug* plug) {
    if (!plug) return;
    for (auto it = parameters_.begin(); it != parameters_.end(); ++it) {
        if (it->second->GetPlug() == plug) {
            // Erasing deletes the parameter and invalidates the iterator, so the loop must end
            // here.
            parameters_.erase(it);
            return;
        }
    }
}

PatchParameter_base* CPatchManager::GetParameter(int32_t handle) const {
    auto it = parameters_.find(handle);
    return it == parameters_.end() ? nullptr : it->second.get();
}

// The pointers are borrowed and stay valid only until their parameters are removed or the manager
// goes.
std::vector<PatchParameter_base*> CPatchManager::GetHostParameters() const {
    std::vector<PatchParameter_base*> list;
    for (const auto& entry : parameters_)
        if (!entry.second->IsPrivate()) list.push_back(entry.second.get());
    return list;
}

// ---------------------------------------------------------------------------
// The engine

void CPatchManager::RegisterWithLink(PatchParameter_base* parameter) {
    // A message handle of 0 means not registered, so a parameter that already has one is not
    // registered twice.
    if (link_ && parameter->GetMessageHandle() == 0) parameter->SetMessageHandle(link_->RegisterReceiver(parameter));
}

void CPatchManager::SetEngineLink(PatchEngineLink* link) {
    if (link == link_) return;
    if (link_) {
        // The handles belong to the old link, so they are given back to it and cleared. A leftover
        // value would make RegisterWithLink skip the parameter on the new link.
        for (auto& entry : parameters_) {
            if (entry.second->GetMessageHandle() != 0) link_->UnregisterReceiver(entry.second->GetMessageHandle());
            entry.second->SetMessageHandle(0);
        }
        if (messageHandle_ != 0) link_->UnregisterReceiver(messageHandle_);
        messageHandle_ = 0;
    }
    link_ = link;
    if (!link_) return;
    // This is the handle CreateDspManager uses as the address of its messages.
    messageHandle_ = link_->RegisterReceiver(this);
    for (auto& entry : parameters_) RegisterWithLink(entry.second.get());
}

void CPatchManager::CreateDspManager(PatchEngineLink* link) {
    SetEngineLink(link);
    if (!link_) return;
    // Must come before the loop, whose init messages go to this same handle.
    link_->CreateDspManager(messageHandle_);
    for (auto& entry : parameters_) {
        PatchMessageWriter payload;
        // The type id leads the payload, ahead of the data that the parameter writes for itself.
        payload.WriteInt(entry.second->GetDspTypeId());
        entry.second->WriteInitPayload(payload);
        link_->Send(messageHandle_, kPatchMsgInit, payload.Bytes());
    }
}

// ---------------------------------------------------------------------------
// The chunk

void CPatchManager::WriteChunk(const ParameterList& parameters, CArchive& ar, bool singleProgram) {
    if (!ar.IsStoring()) ar.Fail(CArchiveException::readOnly, "the chunk is written to a storing archive");
    // With program 5 current, a single-program chunk has both bounds at 5 and holds one program.
    const int32_t first = singleProgram ? currentProgram_ : 0;
    const int32_t last = singleProgram ? currentProgram_ : kPatchProgramCount - 1;

    // The order is format, both counts, ids, handles, program count, names, value texts parameter
    // by parameter, then the patch blocks. ParseChunk reads in this order, so the two must change
    // together.
    ar << uint32_t(kChunkFormatCurrent);
    ar << int32_t(parameters.size());
    ar << int32_t(parameters_.size());
    for (generic_parameter* p : parameters) ar << int32_t(p->GetParameterId());
    for (const auto& entry : parameters_) ar << int32_t(entry.first);
    ar << int32_t(last - first + 1);
    // Unnamed programs write their default text, so once the chunk is restored HasProgramName is
    // true for them too.
    for (int32_t k = first; k <= last; ++k) ar << GetProgramName(k);
    for (generic_parameter* p : parameters) {
        // A parameter without per-program values repeats its one current text, so each parameter
        // fills the same number of strings and the reader needs no marker to tell the two sorts
        // apart.
        auto* perProgram = dynamic_cast<HasPatchValueTexts*>(p);
        const CString current = perProgram ? CString() : p->GetValueText();
        for (int32_t k = first; k <= last; ++k) ar << (perProgram ? perProgram->GetPatchValueText(k) : current);
    }
    // The blocks follow the order of the handles written above, as both loops walk the same
    // unchanged map.
    for (const auto& entry : parameters_) entry.second->WritePrograms(ar, first, last);
}

// Reads into out and applies nothing. Bad counts and short data throw, so CommitChunk is not
// reached.
void CPatchManager::ParseChunk(const ParameterList& parameters, CArchive& ar, bool singleProgram, uint32_t format,
                               ChunkContents& out) {
    const int32_t n = ReadCount(ar, 1, "negative count of chunk parameters");
    int32_t m = 0;
    // In the other formats m stays 0, so there are no handles or patch blocks to read.
    if (format == kChunkFormatCurrent) m = ReadCount(ar, 4, "negative count of chunk patch parameters");

    std::vector<CString> storedNames;
    std::vector<int32_t> storedIds;
    std::vector<int32_t> storedHandles;
    if (format == kChunkFormatNames) {
        storedNames.resize(size_t(n));
        for (CString& name : storedNames) ar >> name;
    } else {
        // Ids and handles take 4 bytes each and are checked together before the vectors grow: n =
        // 10 and m = 3 need 52 bytes.
        ar.EnsureRemaining(uint64_t(n) + uint64_t(m), 4);
        // The positional format stores ids too; they are read to get past them but not compared.
        storedIds.resize(size_t(n));
        for (int32_t& id : storedIds) ar >> id;
        storedHandles.resize(size_t(m));
        for (int32_t& handle : storedHandles) ar >> handle;
    }

    const int32_t programs = ReadCount(ar, 1, "negative count of chunk programs");
    if (singleProgram) {
        // A single program's chunk holds exactly one program; read otherwise
        // its names would be taken for values and its values for the wrong
        // parameters.
        if (programs != 1) ar.Fail(CArchiveException::genericException, "a program chunk that holds several programs");
        // The stored program goes into the program current now, whichever one it was saved from.
        out.first = out.last = currentProgram_;
    } else {
        out.first = 0;
        out.last = programs - 1;
    }
    // Worked out in 64 bits, so the subtraction and addition cannot overflow for a large stored
    // count; 0 to 127 gives 128.
    const int64_t count = int64_t(out.last) - out.first + 1;

    for (int64_t i = 0; i < count; ++i) {
        CString name;
        ar >> name;
        const int64_t program = out.first + i;
        // Names past the bank are read to reach the data behind them, but not kept.
        if (program < kPatchProgramCount) out.names.emplace_back(int32_t(program), name);
    }

    // Each text takes at least one byte: 10 parameters with 128 programs need 1280 bytes.
    ar.EnsureRemaining(uint64_t(n) * uint64_t(count), 1);
    // The place after the last match is tried first, as stored order usually follows the list;
    // this also lets equal names match successive parameters. With list ids 7, 8, 9 and stored ids
    // 7, 9, 8, the 7 matches at once, the 9 is found by search at index 2, and the cursor, now
    // past the end, wraps to 0 before a search finds the 8.
    size_t cursor = 0;
    auto accepts = [&](generic_parameter* p, int32_t j) {
        switch (format) {
            case kChunkFormatPositions:
                return true;
            case kChunkFormatNames:
                return p->GetName() == storedNames[size_t(j)];
            default:
                return p->GetParameterId() == storedIds[size_t(j)];
        }
    };
    out.entries.reserve(size_t(n));
    for (int32_t j = 0; j < n; ++j) {
        ChunkContents::Entry entry;
        if (!parameters.empty()) {
            const size_t candidate = cursor < parameters.size() ? cursor : 0;
            if (accepts(parameters[candidate], j)) {
                entry.parameter = parameters[candidate];
                cursor = candidate + 1;
            } else {
                for (size_t i = 0; i < parameters.size(); ++i) {
                    if (accepts(parameters[i], j)) {
                        entry.parameter = parameters[i];
                        cursor = i + 1;
                        break;
                    }
                }
            }
        }
        // An unmatched entry only sets the flag; the entries after it are still restored.
        if (!entry.parameter) out.mismatch = true;
        for (int64_t i = 0; i < count; ++i) {
            CString text;
            // Read even without a match, since skipping a text would shift all later values.
            ar >> text;
            const int64_t program = out.first + i;
            if (entry.parameter && program < kPatchProgramCount) entry.texts.emplace_back(int32_t(program), text);
        }
        out.entries.push_back(std::move(entry));
    }

    for (int32_t handle : storedHandles) {
        PatchParameter_base* parameter = GetParameter(handle);
        if (!parameter) {
            // The block's length depends on the type of a parameter this
            // manager does not have: nothing after it can be read.
            out.mismatch = true;
            break;
        }
        // The parameter knows the layout of its own block; the result waits here until
        // CommitChunk.
        out.blocks.push_back({parameter, parameter->ReadProgramBlock(ar, out.first)});
    }
}

void CPatchManager::CommitChunk(ChunkContents& contents) {
    for (const auto& [program, name] : contents.names) SetProgramName(program, name);
    for (const ChunkContents::Entry& entry : contents.entries) {
        // The empty test covers a chunk with zero programs and protects the call to back() below.
        if (!entry.parameter || entry.texts.empty()) continue;
        if (auto* perProgram = dynamic_cast<HasPatchValueTexts*>(entry.parameter)) {
            for (const auto& [program, text] : entry.texts) perProgram->SetPatchValueText(program, text);
        } else {
            // One value for all programs: the last program's text is the one
            // that stays, so it is the only one set.
            entry.parameter->SetValueText(entry.texts.back().second);
        }
    }
    // Applied after the texts, so if both reach the same parameter the block's values are the ones
    // that stay.
    for (ChunkContents::Block& block : contents.blocks)
        block.parameter->ApplyProgramBlock(*block.values, contents.first, contents.last);
    // Shown once everything that matched is in place; the caller still gets kRestored.
    if (contents.mismatch) AfxMessageBox(kChunkMismatchText, MB_OK);
}

ChunkRestoreResult CPatchManager::ReadChunk(const ParameterList& parameters, CArchive& ar, bool singleProgram) {
    if (!ar.IsLoading()) ar.Fail(CArchiveException::writeOnly, "the chunk is read from a loading archive");
    uint32_t format = 0;
    ar >> format;
    // An unknown format is not an error: nothing has changed yet, and the result tells the caller
    // so.
    if (!IsChunkFormat(format)) return ChunkRestoreResult::kIgnored;
    ChunkContents contents;
    ParseChunk(parameters, ar, singleProgram, format, contents);
    CommitChunk(contents);
    return ChunkRestoreResult::kRestored;
}

std::vector<uint8_t> CPatchManager::GetChunk(const ParameterList& parameters, bool singleProgram) {
    CMemFile file(1024);
    {
        CArchive ar(&file, CArchive::store);
        WriteChunk(parameters, ar, singleProgram);
        // Closing flushes the archive's buffer into the file; detaching before that could lose the
        // last bytes.
        ar.Close();
    }
    return file.Detach();
}

ChunkRestoreResult CPatchManager::SetChunk(const ParameterList& parameters, const uint8_t* data, size_t size,
                                           bool singleProgram) {
    // The memory file takes an unsigned length, and the cast below would cut a larger size short.
    if (size > std::numeric_limits<unsigned>::max()) return ChunkRestoreResult::kRefused;
    static const uint8_t kNoBytes[1] = {0};
    try {
        // Null data becomes an empty file whatever size says, so reading the format fails and the
        // result is kRefused.
        CMemFile file(data ? data : kNoBytes, data ? unsigned(size) : 0u);
        CArchive ar(&file, CArchive::load);
        return ReadChunk(parameters, ar, singleProgram);
    } catch (const CException&) {
        // Damaged or truncated data becomes a result here, so callers need not handle archive
        // exceptions.
        return ChunkRestoreResult::kRefused;
    } catch (const std::bad_alloc&) {
        // Vector sizes come from the chunk's counts, so running out of memory is also treated as a
        // refusal.
        return ChunkRestoreResult::kRefused;
    }
}

// Call this before loading a document: the archive looks up serialisable classes by name, and
// Serialize creates its patch parameters from type ids.
void RegisterPatchMemoryClasses() {
    AfxRegisterClass(RUNTIME_CLASS(CPatchManager));
    RegisterPatchParameterTypes();
}
