// The real host with one extra plugin, "bench", whose commands exist only to measure the
// bridge: a tiny answer and an answer of 4,096 numbers, the size of one terminal read.

#include "korvel/shell/app.hpp"
#include "run.hpp"

#include <memory>

namespace {

using namespace korvel::shell;

class BenchPlugin final : public TablePlugin {
public:
    BenchPlugin() {
        command("tiny", Route::Inline, [](const ArgReader&, App&) -> Result<Json> { return Json(1); });
        command("numbers", Route::Blocking, [](const ArgReader&, App&) -> Result<Json> {
            Json numbers = Json::array();
            for (int i = 0; i < 4096; ++i) numbers.push_back(97 + i % 26);
            return numbers;
        });
    }
    std::string name() const override { return "bench"; }
};

Context bench_context() {
    Context ctx = generate_context();
    for (auto& cap : ctx.capabilities) {
        cap.allowed.insert("bench|tiny");
        cap.allowed.insert("bench|numbers");
    }
    return ctx;
}

}  // namespace

int main(int argc, char** argv) {
    Builder builder;
    korvel::host::assemble(builder);
    builder.plugin(std::make_unique<BenchPlugin>());
    builder.run(bench_context, argc, argv);
}
