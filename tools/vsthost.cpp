// wqhost: a command-line VST 2 host. It loads any VST 2 shared object the
// way hosts do, describes it (info) or renders it to a WAV file (render),
// with MIDI from a Standard MIDI File or a note list and optional WAV input.
// It is the engine's smoke test and render tool; snapshot writes a picture
// of a plug-in's editor window.
#include "modules/midi/smf_reader.h"
#include "platform/c_locale.h"
#include "platform/cstring.h"
#include "tools/editor_snapshot.h"
#include "tools/file_bytes.h"
#include "tools/host_events.h"
#include "tools/plugin_host.h"
#include "tools/wav.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// 1 means a run that failed, 2 a command line refused before any plug-in was loaded.
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

// Goes to stdout when help is asked for and to stderr after a mistake. The defaults and ranges
// named here are set elsewhere (Run, Render and the option structs), so a change there needs one
// here too.
const char* const kUsage =
    "usage:\n"
    "  wqhost info PLUGIN.so [--rate HZ] [--block FRAMES]\n"
    "  wqhost render PLUGIN.so -o OUT.wav [options]\n"
    "  wqhost snapshot PLUGIN.so -o PANEL.png [--display :N] [--wait MS]\n"
    "\n"
    "render options:\n"
    "  --midi FILE.mid        play a Standard MIDI File (formats 0, 1 and 2)\n"
    "  --notes LIST           play notes \"time:note:velocity:length[:channel],...\" (seconds)\n"
    "  --input IN.wav         feed the plug-in's inputs from a WAV file\n"
    "  --rate HZ              sample rate (default 44100, or the input's rate)\n"
    "  --block FRAMES         block size (default 512)\n"
    "  --length SECONDS       render length (default: the input or the last MIDI event)\n"
    "  --tail SECONDS         rendered after the length (default 1 after MIDI, else 0)\n"
    "  --tempo BPM            tempo the host reports (default 120)\n"
    "  --program N            select a program before rendering\n"
    "  --param INDEX=VALUE    set a parameter (0 to 1) before rendering; repeatable\n"
    "  --chunk-in FILE        restore a state chunk before rendering\n"
    "  --chunk-out FILE       save the state chunk after rendering\n"
    "  --program-chunk        use the program chunk instead of the bank chunk\n"
    "  --midi-out FILE        write the MIDI the plug-in sends as text (frame and bytes)\n"
    "  --format float|pcm16   output samples (default float)\n"
    "  --no-idle              no editor idle calls\n"
    "  --quiet                no progress or summary\n"
    "\n"
    "snapshot opens the plug-in's editor in a window of its own on the X display\n"
    "(--display, else $DISPLAY, else an Xvfb it starts and stops), calls its idle\n"
    "for --wait milliseconds (default 500) and writes the window's pixels as PNG.\n";

// Writes with fputs, so a percent sign in a file name or a plug-in's text is printed as it is and
// not read as a format.
void Print(std::FILE* to, const std::string& text) { std::fputs(text.c_str(), to); }

// Returns the exit code so that callers can report and leave in one statement; a host held by the
// caller's unique_ptr is then suspended and closed on the way out.
int Fail(const std::string& message) {
    Print(stderr, "wqhost: error: " + message + "\n");
    return kExitError;
}

int UsageError(const std::string& message) {
    Print(stderr, "wqhost: " + message + "\n" + kUsage);
    return kExitUsage;
}

// The whole text must be a number: "44100x" stops at the x and is refused. Infinity and NaN are
// refused too, since NaN would slip through the callers' range checks, where each comparison with
// it is false. value may be overwritten even when the answer is false.
bool ParseDouble(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = CStrToDouble(text.c_str(), &end);
    return end && *end == 0 && std::isfinite(value);
}

// Base 10 only: "0x10" stops at the x and is refused, and "010" is ten. Callers check the range
// before they narrow the result to 32 bits.
bool ParseInt(const std::string& text, int64_t& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = CStrToLong(text.c_str(), &end, 10);
    return end && *end == 0;
}

// Reads the id from its top byte down, so 0x41424344 gives 'ABCD' (0x41424344). One byte outside
// printable ASCII turns the whole answer into plain hex, as for an id of 0. The test holds whether
// char is signed or not: a byte above 0x7E is then either negative or too large.
std::string FourChars(int32_t id) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((uint32_t(id) >> shift) & 0xFF);
        if (c < 0x20 || c > 0x7E) return FormatC("0x%08X", unsigned(id));
        text += c;
    }
    return FormatC("'%s' (0x%08X)", text.c_str(), unsigned(id));
}

// Gives the raw value first and the names after it, for example 0x00000110 (CanReplacing IsSynth).
// Flags of 0 give the number without brackets.
std::string FlagNames(int32_t flags) {
    struct Flag {
        int32_t bit;
        const char* name;
    };
    static const Flag kFlags[] = {
        {effFlagsHasEditor, "HasEditor"},         {effFlagsHasClip, "HasClip"},
        {effFlagsHasVu, "HasVu"},                 {effFlagsCanMono, "CanMono"},
        {effFlagsCanReplacing, "CanReplacing"},   {effFlagsProgramChunks, "ProgramChunks"},
        {effFlagsIsSynth, "IsSynth"},             {effFlagsNoSoundInStop, "NoSoundInStop"},
        {effFlagsExtIsAsync, "ExtIsAsync"},       {effFlagsExtHasBuffer, "ExtHasBuffer"},
        {effFlagsCanDoubleReplacing, "CanDoubleReplacing"},
    };
    std::string names;
    // Collects the bits that have a name, set or not, so that what remains of flags after masking
    // is shown in hex and no set bit goes unreported.
    int32_t known = 0;
    for (const Flag& f : kFlags) {
        known |= f.bit;
        if (flags & f.bit) names += std::string(names.empty() ? "" : " ") + f.name;
    }
    if (flags & ~known) names += FormatC("%s0x%X", names.empty() ? "" : " ", unsigned(flags & ~known));
    return FormatC("0x%08X", unsigned(flags)) + (names.empty() ? "" : " (" + names + ")");
}

// The category is the index into the table, so the order of the names must follow the VST category
// values: 2 gives "synth". A value outside the table, negative ones included, gives "?".
const char* CategoryName(intptr_t category) {
    static const char* const kNames[] = {"unknown",    "effect",          "synth",         "analysis",
                                         "mastering",  "spatialiser",     "room effects",  "surround effects",
                                         "restoration", "offline",        "shell",         "generator"};
    return category >= 0 && category < intptr_t(std::size(kNames)) ? kNames[category] : "?";
}

// A text as a quoted, printable string for the terminal.
std::string Quoted(const std::string& s) {
    std::string out = "\"";
    // The bytes are taken as unsigned: as negative chars, those above 0x7F would count as control
    // characters. They pass through unchanged, which keeps UTF-8 names whole. A tab becomes \x09,
    // and the backslash is itself escaped so that real and written escapes stay distinct.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') out += '\\', out += char(c);
        else if (c < 0x20 || c == 0x7F) out += FormatC("\\x%02X", c);
        else out += char(c);
    }
    return out + "\"";
}

// What all three commands share. rateGiven tells a typed --rate from the default 44100, which the
// number alone cannot when the user types 44100; Render needs this to decide whether the input
// file sets the rate.
struct CommonOptions {
    std::string plugin;
    HostSettings settings;
    bool rateGiven = false;
};

// Asks its questions of an opened plug-in that is never resumed, so no audio is processed. The
// text is gathered in one string and printed at the end, so a failed load leaves stdout empty.
int Info(const CommonOptions& options) {
    std::string error;
    std::unique_ptr<PluginHost> host = PluginHost::Load(options.plugin, options.settings, error);
    if (!host) return Fail(error);
    AEffect* e = host->Effect();
    std::string out;
    out += "plug-in: " + options.plugin + "\n";
    out += "entry: " + host->EntryName() + "\n";
    out += "unique id: " + FourChars(e->uniqueID) + "\n";
    out += FormatC("version: %d\n", int(e->version));
    out += FormatC("vst version: %lld\n", (long long)host->Dispatch(effGetVstVersion));
    out += "effect name: " + Quoted(host->Text(effGetEffectName)) + "\n";
    out += "vendor: " + Quoted(host->Text(effGetVendorString)) + "\n";
    out += "product: " + Quoted(host->Text(effGetProductString)) + "\n";
    out += FormatC("vendor version: %lld\n", (long long)host->Dispatch(effGetVendorVersion));
    const intptr_t category = host->Dispatch(effGetPlugCategory);
    out += FormatC("category: %lld (%s)\n", (long long)category, CategoryName(category));
    out += "flags: " + FlagNames(e->flags) + "\n";
    out += FormatC("inputs: %d\noutputs: %d\ninitial delay: %d\n", int(e->numInputs), int(e->numOutputs),
                   int(e->initialDelay));
    out += FormatC("tail size: %lld\n", (long long)host->Dispatch(effGetTailSize));
    out += FormatC("midi channels: %lld in, %lld out\n", (long long)host->Dispatch(effGetNumMidiInputChannels),
                   (long long)host->Dispatch(effGetNumMidiOutputChannels));

    // The counts come from the plug-in: a negative one is taken as 0, and the lists below stop at
    // 1024 programs and 4096 parameters, with an ellipsis to show that more exist. The count
    // printed is still the full one.
    const int32_t programs = std::max(e->numPrograms, int32_t(0));
    out += FormatC("programs: %d (current %lld)\n", int(programs), (long long)host->Dispatch(effGetProgram));
    for (int32_t p = 0; p < programs && p < 1024; ++p)
        out += FormatC("  %d: ", int(p)) + Quoted(host->ProgramName(p)) + "\n";
    if (programs > 1024) out += "  ...\n";

    const int32_t params = std::max(e->numParams, int32_t(0));
    out += FormatC("parameters: %d\n", int(params));
    for (int32_t i = 0; i < params && i < 4096; ++i) {
        out += FormatC("  %d: ", int(i)) + Quoted(host->Text(effGetParamName, i));
        out += FormatC(" value %.6f display ", double(host->GetParameter(i))) + Quoted(host->Text(effGetParamDisplay, i));
        out += " label " + Quoted(host->Text(effGetParamLabel, i));
        out += host->Dispatch(effCanBeAutomated, i) ? " automatable\n" : "\n";
    }
    if (params > 4096) out += "  ...\n";

    static const char* const kCanDo[] = {
        VstPlugCanDo::kSendVstEvents,       VstPlugCanDo::kSendVstMidiEvent,  VstPlugCanDo::kReceiveVstEvents,
        VstPlugCanDo::kReceiveVstMidiEvent, VstPlugCanDo::kReceiveVstTimeInfo, VstPlugCanDo::kOffline,
        VstPlugCanDo::kMidiProgramNames,    VstPlugCanDo::kBypass,            VstPlugCanDo::kConformsToWindowRules,
        VstPlugCanDo::kNoRealTime,          VstPlugCanDo::k1in1out,           VstPlugCanDo::k1in2out,
        VstPlugCanDo::k2in1out,             VstPlugCanDo::k2in2out,
    };
    out += "canDo:\n";
    // The sign decides the word, and the raw answer follows in brackets because a plug-in may
    // return something other than 1, 0 or -1.
    for (const char* what : kCanDo) {
        const intptr_t answer = host->CanDo(what);
        out += FormatC("  %s: %s (%lld)\n", what, answer > 0 ? "yes" : answer < 0 ? "no" : "don't know",
                       (long long)answer);
    }
    Print(stdout, out);
    return 0;
}

// A negative length, tail or program means the option was not given; Run refuses negative input
// for all three, so the mark cannot clash with a typed value.
struct RenderOptions {
    std::string output, midiFile, notes, inputFile, chunkIn, chunkOut, midiOut;
    double length = -1, tail = -1;
    int64_t program = -1;
    // Kept in command-line order and applied in that order, so for a repeated index the last value
    // stands.
    std::vector<std::pair<int32_t, float>> params;
    bool programChunk = false;
    bool quiet = false;
    WavSampleFormat format = WavSampleFormat::Float32;
};

// Works in a fixed order: the input settles the rate, the rate places the events, the events
// settle the length, and only then is the plug-in loaded, so a bad audio or MIDI file fails before
// that. common is a copy because the input's rate may replace the one in it.
int Render(CommonOptions common, const RenderOptions& options) {
    std::string error;

    // Input audio first: its rate is the render's rate unless one is given.
    WavAudio input;
    bool haveInput = false;
    if (!options.inputFile.empty()) {
        WavReadInfo info;
        if (!ReadWavFile(options.inputFile, input, error, &info)) return Fail(error);
        if (info.truncated && !options.quiet)
            Print(stderr, "wqhost: warning: " + options.inputFile + " is cut short; reading what is there\n");
        // A 48000 Hz file without --rate renders at 48000; with --rate 44100 it ends the run.
        if (!common.rateGiven) common.settings.sampleRate = input.sampleRate;
        else if (double(input.sampleRate) != common.settings.sampleRate)
            return Fail(FormatC("the input is %d Hz but the rate is %g Hz (this host does not resample)",
                                int(input.sampleRate), common.settings.sampleRate));
        haveInput = true;
    }
    // Must be read after the input has had its say: event frames, lengths and the plug-in's sample
    // rate all have to agree on it.
    const double rate = common.settings.sampleRate;

    std::vector<HostEvent> events;
    if (!options.midiFile.empty()) {
        std::vector<uint8_t> bytes;
        if (!ReadFileBytes(options.midiFile, bytes, error, SmfFile::kMaxImageBytes + 1)) return Fail(error);
        SmfFile smf;
        if (!smf.Parse(bytes)) return Fail("bad MIDI file '" + options.midiFile + "': " + smf.Error());
        if (!options.quiet)
            for (const std::string& w : smf.Warnings()) Print(stderr, "wqhost: " + options.midiFile + ": " + w + "\n");
        events = EventsFromMidiFile(smf, rate);
    }
    if (!options.notes.empty() && !ParseNoteList(options.notes, rate, events, error)) return Fail(error);

    // Length: as given, else the input's or the last event's; the tail follows.
    int64_t frames = 0;
    if (options.length >= 0) {
        frames = int64_t(std::llround(options.length * rate));
    } else {
        // The longer of the two counts, so neither the input nor the last event is cut off. With
        // no input and no events the render is two seconds, 88200 frames at 44100 Hz, which still
        // lets a plug-in that sounds by itself be heard.
        frames = std::max<int64_t>(haveInput ? int64_t(input.Frames()) : 0, EventsEnd(events));
        if (!haveInput && events.empty()) frames = int64_t(std::llround(2.0 * rate));
    }
    // The one-second default applies only when the length was worked out from material that
    // includes events. Events ending at frame 132300 at 44100 Hz give 132300 + 44100 = 176400
    // frames; the same events with --length 3 give 132300.
    const double tail = options.tail >= 0 ? options.tail : (options.length < 0 && !events.empty() ? 1.0 : 0.0);
    frames += int64_t(std::llround(tail * rate));

    std::unique_ptr<PluginHost> host = PluginHost::Load(common.plugin, common.settings, error);
    if (!host) return Fail(error);
    AEffect* e = host->Effect();
    if (e->numOutputs <= 0) return Fail("the plug-in has no audio outputs");
    // Counts four bytes a sample for both formats; stereo at 44100 Hz reaches the limit after
    // about 12173 seconds. The output count must already be known to be positive, as a negative
    // one would turn huge in the unsigned product.
    if (uint64_t(frames) * uint64_t(e->numOutputs) * 4u > 0xFFFFFF00u)
        return Fail("the render is too long for a WAV file (4 GB of samples)");
    if (!options.quiet && !(e->flags & effFlagsCanReplacing))
        Print(stderr, "wqhost: note: the plug-in cannot process replacing; using its accumulating process\n");
    if (haveInput && e->numInputs == 0 && !options.quiet)
        Print(stderr, "wqhost: warning: the plug-in has no audio inputs; the input file is not used\n");

    // State goes in from the widest to the narrowest: chunk, then program, then single parameters.
    // A chunk may replace programs and parameters alike, and a program change may replace
    // parameters, so another order could undo what the user asked for.
    if (!options.chunkIn.empty()) {
        std::vector<uint8_t> chunk;
        if (!ReadFileBytes(options.chunkIn, chunk, error)) return Fail(error);
        if (!(e->flags & effFlagsProgramChunks) && !options.quiet)
            Print(stderr, "wqhost: warning: the plug-in does not declare state chunks\n");
        // The answer is dropped on purpose, since some plug-ins return 0 after a good restore.
        host->SetChunk(chunk, options.programChunk);
    }
    if (options.program >= 0) {
        // Compared as 64-bit before the cast; Run has already limited the number to INT32_MAX, so
        // the cast loses nothing.
        if (options.program >= e->numPrograms)
            return Fail(FormatC("program %lld does not exist (the plug-in has %d)", (long long)options.program,
                                int(e->numPrograms)));
        host->SetProgram(int32_t(options.program));
    }
    for (const auto& [index, value] : options.params) {
        // Only the upper end needs a check here, as Run refuses negative indexes.
        if (index >= e->numParams)
            return Fail(FormatC("parameter %d does not exist (the plug-in has %d)", int(index), int(e->numParams)));
        host->SetParameter(index, value);
    }

    // Has to come before the events are queued, because a resume clears the pending ones.
    host->Resume();
    host->QueueEvents(std::move(events));
    std::vector<std::vector<float>> output;
    // Input channel i feeds plug-in input i; a mono file feeds every input.
    std::vector<std::vector<float>> inputChannels;
    // The channel index wraps around: a stereo file on a plug-in with four inputs feeds them 0, 1,
    // 0, 1. Without plug-in inputs the list stays empty and Render is handed a null input.
    if (haveInput && e->numInputs > 0) {
        for (int32_t i = 0; i < e->numInputs; ++i)
            inputChannels.push_back(input.channels[size_t(i) % input.channels.size()]);
    }
    // Renders of ten seconds or less finish without progress lines.
    const bool showProgress = !options.quiet && frames > int64_t(rate * 10);
    int lastTenth = 0;
    // Called after each block, but prints only when a new tenth is reached: of 882000 frames, the
    // first line comes at 88200. A block that spans several tenths prints one line for the last of
    // them. The lower bound of 1 avoids a division by zero when there is nothing to render but the
    // delay.
    auto progress = [&](int64_t done) {
        const int tenth = int(done * 10 / std::max<int64_t>(frames, 1));
        if (showProgress && tenth > lastTenth) {
            lastTenth = tenth;
            Print(stderr, FormatC("wqhost: rendered %d%% (%.1f of %.1f s)\n", tenth * 10, double(done) / rate,
                                  double(frames) / rate));
        }
    };
    // A plug-in that reports a delay (initialDelay, read after the resume)
    // answers that many frames late: render them too and drop them from the
    // front, as hosts compensate a bounce, so the file lines up with the
    // input and the MIDI.
    const int64_t delay = std::max<int64_t>(e->initialDelay, 0);
    host->Render(frames + delay, output, inputChannels.empty() ? nullptr : &inputChannels, 0, progress);
    host->Suspend();
    // With 44100 frames wanted and a delay of 64, 44164 are rendered and the first 64 go, leaving
    // 44100. The minimum keeps the end of the erased range inside a channel shorter than the
    // delay.
    for (std::vector<float>& channel : output)
        channel.erase(channel.begin(), channel.begin() + std::ptrdiff_t(std::min<int64_t>(delay, int64_t(channel.size()))));

    // Taken after the render, so it holds whatever state the plug-in reached by then. This and the
    // MIDI text are written before the WAV, so an error in either ends the run without an audio
    // file.
    if (!options.chunkOut.empty()) {
        const std::vector<uint8_t> chunk = host->GetChunk(options.programChunk);
        if (chunk.empty()) return Fail("the plug-in gave no state chunk");
        if (!WriteFileBytes(options.chunkOut, chunk, error)) return Fail(error);
    }
    if (!options.midiOut.empty()) {
        std::string text;
        for (const HostEvent& m : host->MidiOutput()) {
            if (m.frame < delay) continue;  // answers to nothing the file holds
            // Frames are shifted by the same delay as the audio, so both files share one time
            // line. With a delay of 64, a note-on sent at frame 164 is written as "100 90 3C 64".
            text += FormatC("%lld%s", (long long)(m.frame - delay), m.sysex ? " sysex" : "");
            for (uint8_t b : m.bytes) text += FormatC(" %02X", b);
            text += "\n";
        }
        if (!WriteFileBytes(options.midiOut, reinterpret_cast<const uint8_t*>(text.data()), text.size(), error))
            return Fail(error);
    }

    WavAudio out;
    out.sampleRate = int32_t(std::lround(rate));
    // output is empty from here on; the peak below is read from out.
    out.channels = std::move(output);
    if (!WriteWavFile(options.output, out, options.format, error)) return Fail(error);
    if (!options.quiet) {
        // The largest absolute sample of all channels, measured on the float samples before any
        // conversion to pcm16, so it can exceed 1.
        float peak = 0;
        for (const std::vector<float>& ch : out.channels)
            for (float x : ch) peak = std::max(peak, std::fabs(x));
        Print(stderr, FormatC("wqhost: wrote %s: %zu channel(s), %lld frames (%.3f s) at %d Hz, peak %.6f, "
                              "%zu MIDI events out\n",
                              options.output.c_str(), out.channels.size(), (long long)frames, double(frames) / rate,
                              int(out.sampleRate), double(peak), host->MidiOutput().size()));
    }
    return 0;
}

// Reads and checks the whole command line before it starts any command. The command must come
// first; options and the plug-in's path may follow in any order, and a repeated single-value
// option keeps its last value.
int Run(const std::vector<std::string>& args) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        Print(args.empty() ? stderr : stdout, kUsage);
        return args.empty() ? kExitUsage : 0;
    }
    const std::string command = args[0];
    if (command != "info" && command != "render" && command != "snapshot")
        return UsageError("unknown command '" + command + "'");
    CommonOptions common;
    RenderOptions render;
    EditorSnapshotOptions snapshot;
    bool outputGiven = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // see it again. It is taken even when it starts with a dash: "--tail -1" reaches the range
        // check as -1. The reference a still names the option afterwards, which the messages rely
        // on.
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        std::string v;
        // snapshot has options of its own, handled here to the end; only --rate and --block fall
        // through to the parsing shared with the other commands. A lone "-" is no option and
        // counts as a path.
        if (command == "snapshot" && a.size() > 1 && a[0] == '-' && a != "--rate" && a != "--block") {
            if (a != "-o" && a != "--output" && a != "--display" && a != "--wait")
                return UsageError("option " + a + " is not for snapshot");
            if (!value(v)) return UsageError("option " + a + " needs a value");
            int64_t n = 0;
            if (a == "--display") {
                if (v.empty()) return UsageError("bad --display '' (a display such as :1)");
                snapshot.display = v;
            } else if (a == "--wait") {
                if (!ParseInt(v, n) || n < 0 || n > 600000)
                    return UsageError("bad --wait '" + v + "' (milliseconds, 0 to 600000)");
                snapshot.waitMs = int32_t(n);
            } else {
                snapshot.output = v;
                outputGiven = true;
            }
            continue;
        }
        if (a.size() > 1 && a[0] == '-') {
            // info accepts just the two shared options, so anything else is refused before its
            // value is looked at.
            const bool renderOnly = a != "--rate" && a != "--block";
            if (renderOnly && command != "render") return UsageError("option " + a + " is for render");
            // The switches without a value must be dealt with before the call to value below,
            // which would swallow the argument after them.
            if (a == "--quiet") { render.quiet = true; continue; }
            if (a == "--no-idle") { common.settings.editIdle = false; continue; }
            if (a == "--program-chunk") { render.programChunk = true; continue; }
            if (!value(v)) return UsageError("option " + a + " needs a value");
            double d = 0;
            int64_t n = 0;
            if (a == "-o" || a == "--output") { render.output = v; outputGiven = true; }
            else if (a == "--midi") render.midiFile = v;
            else if (a == "--notes") render.notes = v;
            else if (a == "--input") render.inputFile = v;
            else if (a == "--chunk-in") render.chunkIn = v;
            else if (a == "--chunk-out") render.chunkOut = v;
            else if (a == "--midi-out") render.midiOut = v;
            else if (a == "--rate") {
                // Whole numbers only: the WAV header stores the rate as an integer, and Render
                // compares it with the input's integer rate.
                if (!ParseDouble(v, d) || d < 1000 || d > 1536000 || d != std::floor(d))
                    return UsageError("bad --rate '" + v + "' (a whole number of hertz, 1000 to 1536000)");
                common.settings.sampleRate = d;
                common.rateGiven = true;
            } else if (a == "--block") {
                if (!ParseInt(v, n) || n < 1 || n > PluginHost::kMaxBlockSize)
                    return UsageError(FormatC("bad --block '%s' (1 to %d)", v.c_str(), int(PluginHost::kMaxBlockSize)));
                common.settings.blockSize = int32_t(n);
            } else if (a == "--length" || a == "--tail") {
                // The limit is four hours for each of the two, so length and tail together can ask
                // for eight.
                if (!ParseDouble(v, d) || d < 0 || d > 14400) return UsageError("bad " + a + " '" + v + "' (seconds)");
                (a == "--length" ? render.length : render.tail) = d;
            } else if (a == "--tempo") {
                if (!ParseDouble(v, d) || d < 1 || d > 999) return UsageError("bad --tempo '" + v + "' (1 to 999)");
                common.settings.tempo = d;
            } else if (a == "--program") {
                if (!ParseInt(v, n) || n < 0 || n > INT32_MAX) return UsageError("bad --program '" + v + "'");
                render.program = n;
            } else if (a == "--param") {
                // Splits at the first equals sign: "3=0.5" sets parameter 3 to 0.5. An empty half,
                // as in "=0.5" or "3=", is refused by the number parsers. Whether the index exists
                // can only be told once the plug-in is loaded, in Render.
                const size_t eq = v.find('=');
                if (eq == std::string::npos || !ParseInt(v.substr(0, eq), n) || n < 0 || n > INT32_MAX ||
                    !ParseDouble(v.substr(eq + 1), d) || d < 0 || d > 1)
                    return UsageError("bad --param '" + v + "' (INDEX=VALUE, the value from 0 to 1)");
                render.params.emplace_back(int32_t(n), float(d));
            } else if (a == "--format") {
                if (v == "float") render.format = WavSampleFormat::Float32;
                else if (v == "pcm16") render.format = WavSampleFormat::Pcm16;
                else return UsageError("bad --format '" + v + "' (float or pcm16)");
            } else {
                return UsageError("unknown option " + a);
            }
        } else if (common.plugin.empty()) {
            // The first argument that is not an option is the plug-in; a second one is an error
            // rather than a replacement.
            common.plugin = a;
        } else {
            return UsageError("unexpected argument '" + a + "'");
        }
    }
    if (common.plugin.empty()) return UsageError("no plug-in given");
    if (command == "info") return Info(common);
    if (command == "snapshot") {
        // The second test catches an output name given as an empty argument.
        if (!outputGiven || snapshot.output.empty()) return UsageError("snapshot needs -o PANEL.png");
        snapshot.plugin = common.plugin;
        snapshot.settings = common.settings;
        std::string summary, error;
        if (!SnapshotEditor(snapshot, summary, error)) return Fail(error);
        Print(stderr, "wqhost: " + summary + "\n");
        return 0;
    }
    if (!outputGiven || render.output.empty()) return UsageError("render needs -o OUT.wav");
    // One source of events only, so the default length and tail follow from a single score.
    if (!render.midiFile.empty() && !render.notes.empty()) return UsageError("give --midi or --notes, not both");
    return Render(common, render);
}

}  // namespace

int main(int argc, char** argv) {
    // Leaves out the program's own name, so that the first entry is the command.
    std::vector<std::string> args(argv + 1, argv + argc);
    return Run(args);
}
