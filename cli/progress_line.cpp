#include "cli/progress_line.h"

#include <unistd.h>

#include <utility>

namespace {
constexpr int kBarCells = 30;
}  // namespace

ProgressLine::ProgressLine(FILE* to, std::string label)
    : to_(to), label_(std::move(label)), terminal_(isatty(fileno(to)) == 1) {}

void ProgressLine::Step(int done, int total) {
    if (total <= 0) return;
    total_ = total;
    if (terminal_) {
        const int cells = int((long long)done * kBarCells / total);
        const std::string bar =
            std::string(size_t(cells), '#') + std::string(size_t(kBarCells - cells), '.');
        const int width = int(std::to_string(total).size());
        std::fprintf(to_, "\r%s [%s]  %*d/%d", label_.c_str(), bar.c_str(), width, done, total);
        std::fflush(to_);
        drawn_ = true;
        return;
    }
    const int tenth = int((long long)done * 10 / total);
    if (tenth <= tenth_) return;
    tenth_ = tenth;
    std::fprintf(to_, "%s %d/%d (%d%%)\n", label_.c_str(), done, total,
                 int((long long)done * 100 / total));
    std::fflush(to_);
}

void ProgressLine::End() {
    if (drawn_) std::fputc('\n', to_);
    drawn_ = false;
}
