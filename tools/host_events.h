// MIDI for the command-line host: the events of a Standard MIDI File, or of
// a note list given on the command line, at sample positions.
#pragma once

#include "modules/midi/smf_reader.h"
#include "tools/plugin_host.h"

#include <string>
#include <vector>

// The channel and system-exclusive messages of a parsed file, at their
// sample positions at this rate, in time order (meta events are left out).
// A 0xF0 event goes out as F0 followed by its payload; a 0xF7 escape as its
// payload alone.
std::vector<HostEvent> EventsFromMidiFile(const SmfFile& file, double sampleRate);

// Parses a note list: comma-separated "time:note:velocity:length" entries,
// with an optional ":channel" (1 to 16, default 1); time and length in
// seconds (a decimal point, whatever the locale), note 0 to 127, velocity 1
// to 127. Appends a note-on and a note-off per entry, at the nearest
// samples. False with a message naming the entry on error.
bool ParseNoteList(const std::string& text, double sampleRate, std::vector<HostEvent>& events, std::string& error);

// The frame just after the last event (0 when there is none).
int64_t EventsEnd(const std::vector<HostEvent>& events);
