// What an envelope asks of the note source of its voice: to be kept on the
// note source's list of envelopes, so that a cut note (the same note struck
// again) can cut the voice's envelopes (event UET_NOTE_CUT on each).
//
// A note source implements this next to ug_base; an envelope that opens in
// a voice whose note source does not implement it is simply not listed.
// Header only: a note-source library need not link the envelopes.
#pragma once

class ug_base;

class envelope_note_source {
public:
    // Adds the envelope to the list; the list never owns its envelopes and
    // nothing fails. Called from the envelopes' Open (graph build, engine
    // stopped).
    virtual void AddEnvelope(ug_base* envelope) = 0;

protected:
    ~envelope_note_source() = default;
};
