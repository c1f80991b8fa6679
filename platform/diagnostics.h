// The lines a user reads in a terminal or the journal when something needs their action: the
// sensor library missing or refused, settings that will not persist, a named port that cannot be
// used, no display answering, a display found or lost. Each caller prints one line when the
// state it watches changes, never once per cycle, and nothing while everything works.
//
// Every line goes to standard error as "tarquelonvist: <text>\n" in one write, so lines from two
// threads never interleave (on a terminal it first clears the line it starts on, where a status
// line may stand). Tests may install a sink to capture the texts instead.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tqv::platform {

// Hands one message (without the program's name and without a line end) to the channel.
void Diagnostic(std::string_view text);

// Replaces standard error as the destination; the sink gets the bare text. An empty function
// restores standard error.
void SetDiagnosticSink(std::function<void(std::string_view)> sink);

// The reason for a failed system call's error number, as the C library words it.
std::string ErrorText(int error);

}  // namespace tqv::platform
