// Test helper: captures the program's diagnostic lines (platform/diagnostics.h) while alive and
// gives standard error its lines back afterwards.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/diagnostics.h"

namespace tqv::test {

class DiagnosticRecorder {
  public:
    DiagnosticRecorder() {
        platform::SetDiagnosticSink([this](std::string_view text) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(text);
        });
    }
    ~DiagnosticRecorder() { platform::SetDiagnosticSink({}); }
    DiagnosticRecorder(const DiagnosticRecorder&) = delete;
    DiagnosticRecorder& operator=(const DiagnosticRecorder&) = delete;

    // The lines so far.
    std::vector<std::string> Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // The lines so far, forgotten.
    std::vector<std::string> Take() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        out.swap(lines_);
        return out;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace tqv::test
