// The side-by-side table: per case, ours at its best level and at each
// level, the best peer, the floor, and the two ratios.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "side_cases.h"

namespace bench {

class SideTable {
public:
    // Keeps the best speed seen for this case and contender (repeated runs
    // on a busy machine differ only by what got in their way).
    void add(const SideCase &c, const std::string &contender, Contender::Kind kind, double pixels_per_second);
    // `how` names the command that made the table and its settings.
    void print(std::ostream &out, const std::string &how) const;
    // Reads the "ours" column of a table printed before (another build's,
    // say) and adds a column with ours / that build's ours to print().
    // False when the file cannot be read.
    bool compare_with(const std::string &path);

private:
    struct Row {
        std::map<std::string, double> ours;  // by level name
        double lean = 0.0;                   // through the lean host, best level
        std::string lean_level;
        std::string peer;                    // the fastest peer's name
        double peer_speed = 0.0;
        double floor = 0.0;
    };
    std::vector<std::string> order_;
    std::map<std::string, Row> rows_;
    std::vector<std::string> levels_;
    std::map<std::string, double> reference_;  // case -> ours in the compared table
    std::string reference_path_;
};

// The machine: CPU model, the compiler of this binary and its word size.
std::string machine_description();

}  // namespace bench
