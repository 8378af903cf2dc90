// frontend.cpp - status, progress and message hooks with the redraw rules.
#include "kernel/frontend.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <vector>

namespace cad {

// Sends a run's status, progress and message calls to its front end, and does nothing (or answers
// no) when none is attached. progress_change turns a value into a percentage and redraws only when
// it changed. It also stores the range of values that give that percentage, so the inline
// progress_update skips them with two compares until progress_start sets a new total.
void status_line(Hooks& h, std::string_view text) {
    if (!h.fe) return;
    h.fe->show_status(text);
    h.fe->pump();
}

void progress_start(Hooks& h, std::int64_t total) {
    h.progress_total = total;
    h.last_percent = 0;
    // An empty quiet range makes the next progress_update reach progress_change.
    h.quiet_from = h.quiet_to = 0;
    if (!h.fe) return;
    h.fe->show_progress(0);
    h.fe->pump();
}

void progress_start(Hooks& h, std::FILE* f) {
    std::int64_t len = file_length(f);
    // A length that cannot be read becomes a zero total, which turns the bar off.
    progress_start(h, len < 0 ? 0 : len);
}

void progress_change(Hooks& h, std::int64_t value) {
    // The quiet range then covers every value, so progress_update returns at once until the next
    // progress_start.
    if (!h.fe || h.progress_total <= 0) {
        h.quiet_from = INT64_MIN;
        h.quiet_to = INT64_MAX;
        return;
    }
    // The percentage is kept as a 16-bit value; only a change is shown.
    std::int64_t whole = value * 100 / h.progress_total;
    auto percent = static_cast<std::int16_t>(whole);
    h.quiet_from = h.quiet_to = 0;
    // For negative values, or percentages past the 16-bit range, the range stays empty and each
    // call is computed again.
    if (value >= 0 && whole < INT16_MAX) {
        // The values whose percentage is `whole`: from ceil(whole * total / 100)
        // up to ceil((whole + 1) * total / 100).
        h.quiet_from = (whole * h.progress_total + 99) / 100;
        h.quiet_to = ((whole + 1) * h.progress_total + 99) / 100;
    }
    if (percent == h.last_percent) return;
    h.last_percent = percent;
    h.fe->show_progress(percent);
    h.fe->pump();
}

void progress_reset(Hooks& h) {
    if (!h.fe) return;
    h.fe->show_progress(0);
    h.fe->pump();
}

void message_box(Hooks& h, std::string_view text, CodePage cp, std::string_view caption) {
    if (h.fe) h.fe->message_box(text, cp, caption);
}

void info_box(Hooks& h, std::string_view text, CodePage cp, std::string_view caption) {
    if (h.fe) h.fe->info_box(text, cp, caption);
}

bool question_box(Hooks& h, std::string_view text, CodePage cp, std::string_view caption) {
    return h.fe ? h.fe->question_box(text, cp, caption) : false;
}

void info_line(Hooks& h, std::string_view text, CodePage cp) {
    if (h.fe) h.fe->info_line(text, cp);
}

void beep(Hooks& h) {
    if (h.fe) h.fe->beep();
}

void explain(Hooks& h, std::string_view text, CodePage cp) {
    if (h.fe) h.fe->explain(text, cp);
}

std::string open_failure_reason(const std::string& path) {
    if (::access(resolve_existing(path).c_str(), R_OK) == 0) return {};
    return std::strerror(errno);
}

void explain_bare_path(Hooks& h, const char* what, const std::string& path) {
    std::string reason = open_failure_reason(path);
    // A file that can be read is taken to fail on its contents.
    if (reason.empty()) reason = "no es una tabla dBase v\xE1lida";
    explain(h, format("No se puede abrir %s %s: %s", what, path.c_str(), reason.c_str()));
}

std::string format(const char* fmt, ...) {
    char small[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, n);
    // vsnprintf returned the full length, so the text is formatted again into a string of that
    // size; va_start is needed again because the first pass used up the list.
    std::string out(static_cast<std::size_t>(n), '\0');
    va_start(ap, fmt);
    // The extra byte lets vsnprintf put its terminator in the slot a std::string keeps past its
    // end.
    std::vsnprintf(out.data(), out.size() + 1, fmt, ap);
    va_end(ap);
    return out;
}

}  // namespace cad
