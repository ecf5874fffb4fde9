// The side-by-side contenders under Google Benchmark (morvane_bench
// --table): one benchmark per case and contender, named
// Side/<case>/<contender>, and a reporter that fills the table as the runs
// come in.
#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "bench_registry.h"
#include "plugin/exports.h"
#include "side_cases.h"
#include "side_table.h"

namespace bench {
namespace {

const Commands kLinked{SetScriptSDK, fMorvaneBlt, fMorvaneBltA};

// One world at a time: the plug-in serves one host record, and the
// benchmarks of a case run one after another.
struct Current {
    std::unique_ptr<World> world;
    std::vector<Contender> contenders;
};

Current &current(const SideCase &c) {
    static Current cur;
    if (!cur.world || cur.world->side_case().name() != c.name()) {
        cur.contenders.clear();
        cur.world.reset();
        cur.world = std::make_unique<World>(c, kLinked);
        cur.contenders = contenders(*cur.world, levels_of_this_cpu(), morvane::set_simd_level_cap, true);
    }
    return cur;
}

void run_side(benchmark::State &state, const SideCase &c, std::size_t index) {
    Current &cur = current(c);
    const Contender &k = cur.contenders[index];
    for (auto _ : state) {
        state.PauseTiming();
        k.prepare();
        cur.world->restore();
        state.ResumeTiming();
        k.draw();
    }
    morvane::set_simd_level_cap(levels_of_this_cpu().back());
    if (cur.world->failed()) state.SkipWithError("a command failed");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * c.pixels());
}

struct Entry {
    SideCase side_case;
    std::string contender;
    Contender::Kind kind;
};

std::map<std::string, Entry> &entries() {
    static std::map<std::string, Entry> e;
    return e;
}

class TableReporter : public benchmark::ConsoleReporter {
public:
    explicit TableReporter(SideTable *table) : table_(table) {}
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const auto e = entries().find(run.run_name.function_name);
            const auto rate = run.counters.find("items_per_second");
            if (e == entries().end() || rate == run.counters.end()) continue;
            table_->add(e->second.side_case, e->second.contender, e->second.kind, rate->second.value);
        }
    }

private:
    SideTable *table_;
};

}  // namespace

void register_side_benchmarks() {
    for (const SideCase &c : all_side_cases()) {
        // The contenders' names need a world; it is built again when the case runs.
        World world(c, kLinked);
        const std::vector<Contender> list = contenders(world, levels_of_this_cpu(), morvane::set_simd_level_cap, true);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string name = "Side/" + c.name() + "/" + list[i].name;
            entries().emplace(name, Entry{c, list[i].name, list[i].kind});
            benchmark::RegisterBenchmark(name.c_str(), run_side, c, i)->Unit(benchmark::kMillisecond)->UseRealTime();
        }
    }
}

int run_with_table(const std::string &how) {
    SideTable table;
    TableReporter reporter(&table);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    table.print(std::cout, how);
    return 0;
}

}  // namespace bench
