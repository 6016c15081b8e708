// The real host with one extra plugin, "bench", whose commands exist only to measure the
// bridge: a tiny answer, and one terminal read's worth (4,096 bytes) answered as a JSON list of
// numbers and as bytes, the form a terminal read travels in.

#include "korvel/shell/app.hpp"
#include "run.hpp"

#include <cstdint>
#include <memory>
#include <vector>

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
        bytes_command("bytes", Route::Blocking, [](const ArgReader&, App&) -> Result<std::vector<std::uint8_t>> {
            std::vector<std::uint8_t> bytes(4096);
            for (int i = 0; i < 4096; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(97 + i % 26);
            return bytes;
        });
    }
    std::string name() const override { return "bench"; }
};

Context bench_context() {
    Context ctx = generate_context();
    for (auto& cap : ctx.capabilities) {
        cap.allowed.insert("bench|tiny");
        cap.allowed.insert("bench|numbers");
        cap.allowed.insert("bench|bytes");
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
