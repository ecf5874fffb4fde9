/*
 * Gathers speeds in pixels per second, one row per case, and prints them as a Markdown table in
 * Gpix/s. add() folds each measurement into its row by keeping the maximum, and print() derives
 * the best level and the ratios from what is stored. Rows and level columns come out in the order
 * add() first met them. compare_with() reads back the first two columns of a table in print()'s
 * layout, so a change to those columns must be matched in its parser.
 */
#include "side_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace bench {
namespace {

// Zero stands for "not measured" and prints as a dash; 2.5e9 gives "2.50".
std::string gpix(double pixels_per_second) {
    if (pixels_per_second <= 0.0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", pixels_per_second / 1e9);
    return text;
}

// The dash for an absent side also keeps b from dividing by zero.
std::string ratio(double a, double b) {
    if (a <= 0.0 || b <= 0.0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", a / b);
    return text;
}

// The processor's brand string (cpuid), the same under every operating system.
std::string cpu_model() {
#if defined(__i386__) || defined(__x86_64__)
    unsigned regs[12] = {};
    // The highest extended leaf is asked for first, because the brand string needs all three
    // leaves from 0x80000002 to 0x80000004.
    if (__get_cpuid_max(0x80000000u, nullptr) >= 0x80000004u) {
        for (unsigned i = 0; i < 3; ++i) {
            __get_cpuid(0x80000002u + i, &regs[4 * i], &regs[4 * i + 1], &regs[4 * i + 2], &regs[4 * i + 3]);
        }
        // Three leaves of four 4-byte registers make 48 bytes; the extra zero byte ends the string
        // even when the brand fills them all.
        char brand[sizeof regs + 1] = {};
        std::memcpy(brand, regs, sizeof regs);
        std::string text(brand);
        const std::size_t first = text.find_first_not_of(' ');
        const std::size_t last = text.find_last_not_of(' ');
        // A brand that is empty or all spaces falls through to the unknown name below.
        if (first != std::string::npos) return text.substr(first, last - first + 1);
    }
#endif
    return "unknown CPU";
}

// Clang defines __GNUC__ too, so it has to be tested first or its builds would be reported as g++.
std::string compiler() {
#if defined(__clang__)
    return std::string("clang ") + __clang_version__;
#elif defined(__GNUC__)
    return std::string("g++ ") + __VERSION__;
#elif defined(_MSC_VER)
    return "MSVC " + std::to_string(_MSC_VER);
#else
    return "unknown compiler";
#endif
}

}  // namespace

void SideTable::add(const SideCase &c, const std::string &contender, Contender::Kind kind,
                    double pixels_per_second) {
    const std::string name = c.name();
    // This test must come before rows_[name], which creates the row. order_ is kept apart because
    // the map would sort the cases by name.
    if (rows_.find(name) == rows_.end()) order_.push_back(name);
    Row &row = rows_[name];
    switch (kind) {
        case Contender::Ours: {
            // "ours/avx2" gives "avx2"; a name without a slash is kept whole, since npos + 1 wraps
            // to 0.
            const std::string level = contender.substr(contender.find('/') + 1);
            if (std::find(levels_.begin(), levels_.end(), level) == levels_.end()) levels_.push_back(level);
            double &best = row.ours[level];
            best = std::max(best, pixels_per_second);
            break;
        }
        case Contender::OursLean:
            // Speed and level change together, so the level shown is the one that reached the
            // speed. Lean levels are not added to levels_ and get no column of their own.
            if (pixels_per_second > row.lean) {
                row.lean = pixels_per_second;
                row.lean_level = contender.substr(contender.find('/') + 1);
            }
            break;
        case Contender::Floor: row.floor = std::max(row.floor, pixels_per_second); break;
        case Contender::Peer:
            if (pixels_per_second > row.peer_speed) {
                row.peer_speed = pixels_per_second;
                row.peer = contender;
            }
            break;
    }
}

void SideTable::print(std::ostream &out, const std::string &how) const {
    out << "\nSide by side, Gpix/s, single thread; " << how << "\n"
        << "Opacity " << side_opacity()
        << "; the source has a colour key that no pixel matches, so every pixel is tested and drawn;\n"
        << "the same surfaces every frame (in cache as far as they fit).  Peers are a cost anchor, not an oracle:\n"
        << "they round differently, weigh masks their own way and, but for SDL2, have no colour key.  The floor\n"
        << "reads the same source (and mask) bytes and reads and writes the same destination bytes once.\n"
        << "Lean host (sprites): the same calls through a host whose operations only answer; the reference\n"
        << "host runs with its call log paused, but still keeps its lock accounting and protocol checks.\n"
        << "Machine: " << machine_description() << "\n";
    const std::vector<std::string> missing = peers_missing();
    if (!missing.empty()) {
        out << "Peers not built in:";
        for (const std::string &m : missing) out << " " << m;
        out << "\n";
    }
    out << "\n| case | ours (best level) |";
    for (const std::string &l : levels_) out << " " << l << " |";
    out << " best peer | ours/peer | floor | ours/floor |";
    // One lean result anywhere adds both columns to every row; rows without one show dashes.
    const bool lean = std::any_of(rows_.begin(), rows_.end(), [](const auto &r) { return r.second.lean > 0.0; });
    if (lean) out << " lean host | lean/peer |";
    if (!reference_.empty()) out << " ours/compared |";
    out << "\n|---|---|";
    for (std::size_t i = 0; i < levels_.size(); ++i) out << "---|";
    // Header, separator and cells must agree in number: with three levels and no optional columns,
    // each has 2 + 3 + 4 = 9.
    out << "---|---|---|---|" << (lean ? "---|---|" : "") << (reference_.empty() ? "" : "---|") << "\n";
    for (const std::string &name : order_) {
        const Row &row = rows_.at(name);
        double best = 0.0;
        std::string best_level;
        // The map runs in name order and the test is strict, so on a tie the alphabetically first
        // level is named.
        for (const auto &[level, speed] : row.ours) {
            if (speed > best) {
                best = speed;
                best_level = level;
            }
        }
        out << "| " << name << " | " << gpix(best) << (best_level.empty() ? "" : " (" + best_level + ")") << " |";
        for (const std::string &l : levels_) {
            const auto it = row.ours.find(l);
            out << " " << (it == row.ours.end() ? std::string("-") : gpix(it->second)) << " |";
        }
        out << " " << (row.peer.empty() ? std::string("-") : gpix(row.peer_speed) + " " + row.peer) << " | "
            << ratio(best, row.peer_speed) << " | " << gpix(row.floor) << " | " << ratio(best, row.floor) << " |";
        if (lean) {
            out << " " << gpix(row.lean) << (row.lean_level.empty() ? "" : " (" + row.lean_level + ")") << " | "
                << ratio(row.lean, row.peer_speed) << " |";
        }
        if (!reference_.empty()) {
            const auto it = reference_.find(name);
            out << " " << (it == reference_.end() ? std::string("-") : ratio(best, it->second)) << " |";
        }
        out << "\n";
    }
    if (!reference_.empty()) out << "\nours/compared: ours here over ours in " << reference_path_ << "\n";
}

// True means only that the file opened. If no line yields a speed, reference_ stays empty and
// print() leaves the column out.
bool SideTable::compare_with(const std::string &path) {
    std::ifstream in(path);
    if (!in) return false;
    reference_path_ = path;
    std::string line;
    while (std::getline(in, line)) {
        // "| <case> | <ours> (<level>) | ..."
        std::istringstream cells(line);
        std::string bar, name, ours;
        // A table row starts with a bar, so its first piece is empty; prose and blank lines are
        // skipped here.
        if (!std::getline(cells, bar, '|') || !bar.empty()) continue;
        if (!std::getline(cells, name, '|') || !std::getline(cells, ours, '|')) continue;
        name = name.substr(name.find_first_not_of(' '));
        name = name.substr(0, name.find_last_not_of(' ') + 1);
        // atof stops at the first character that is not part of the number: " 2.50 (avx2) " gives
        // 2.5, and a dash gives 0.
        const double gpix_per_s = std::atof(ours.c_str());
        // Case names hold a slash, which the header and separator rows lack. The factor restores
        // pixels per second, the unit print() divides by.
        if (name.find('/') != std::string::npos && gpix_per_s > 0.0) reference_[name] = gpix_per_s * 1e9;
    }
    return true;
}

std::string machine_description() {
    return cpu_model() + ", " + compiler() + (sizeof(void *) == 4 ? ", 32-bit build" : ", 64-bit build");
}

}  // namespace bench
