/*
 * Checks the steps a recorded sample passes through: bytes become floats, CaptureSink stores them
 * up to a cap while updating the level, and interleaved frames are averaged into one channel. The
 * conversion, level and downmix tests run tables of cases through free functions. The sink tests
 * share a buffer and a meter with the sink and read both back after pushing.
 */
#include "capture_sink.hpp"
#include "mono_downmix.hpp"
#include "sample_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace korvel::voice {
namespace {

TEST(SampleFormat, ConvertsEachRecordedFormat) {
    EXPECT_FLOAT_EQ(from_i16(0), 0.0f);
    EXPECT_FLOAT_EQ(from_i16(32767), 1.0f);
    EXPECT_FLOAT_EQ(from_i16(-32768), -32768.0f / 32767.0f);  // about -1.00003
    // The positive end maps to 1.0, which puts the negative end just past -1.0; the conversion
    // must not clamp it.
    EXPECT_LT(from_i16(-32768), -1.0f);
    EXPECT_EQ(from_u16(0), -1.0f);
    EXPECT_EQ(from_u16(65535), 1.0f);
    // The middle of 0..65535 is 32767.5, so 32768 lands about 0.000015 above zero, hence the
    // tolerance.
    EXPECT_NEAR(from_u16(32768), 0.0f, 1e-4f);

    struct Case {
        RecordedFormat format;
        std::vector<std::uint8_t> bytes;
        std::vector<float> expected;
    };
    // memcpy keeps the machine's own byte order, so the expected values hold for samples in native
    // order.
    auto bytes_of = [](const auto& values) {
        std::vector<std::uint8_t> out(sizeof(values[0]) * values.size());
        std::memcpy(out.data(), values.data(), out.size());
        return out;
    };
    const std::vector<std::int16_t> i16 = {0, 32767, -32768, 100};
    const std::vector<std::uint16_t> u16 = {0, 65535, 32768};
    const std::vector<float> f32 = {0.5f, -0.25f, std::numeric_limits<float>::infinity()};
    std::vector<std::uint8_t> odd = bytes_of(i16);
    odd.push_back(7);  // half a sample at the end of a chunk is not a sample
    const Case cases[] = {
        {RecordedFormat::I16, bytes_of(i16), {0.0f, 1.0f, -32768.0f / 32767.0f, 100.0f / 32767.0f}},
        {RecordedFormat::U16, bytes_of(u16), {-1.0f, 1.0f, from_u16(32768)}},
        {RecordedFormat::F32, bytes_of(f32), f32},
        {RecordedFormat::I16, odd, {0.0f, 1.0f, -32768.0f / 32767.0f, 100.0f / 32767.0f}},
        {RecordedFormat::F32, {}, {}},
    };
    for (const auto& c : cases) {
        // Starts with a leftover value to show that convert_chunk replaces the output instead of
        // appending; the empty chunk must clear it too.
        std::vector<float> out = {9.0f};
        convert_chunk(c.format, c.bytes, out);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(SampleFormat, NamesAndRecordsOnlyTheKnownFormats) {
    struct Case {
        pa_sample_format_t format;
        const char* name;
        bool recorded;
    };
    // Both byte orders of a format share one name and one answer. Having a short name does not
    // make a format recordable, as I32 and U8 show.
    const Case cases[] = {
        {PA_SAMPLE_S16LE, "I16", true},     {PA_SAMPLE_S16BE, "I16", true},    {PA_SAMPLE_FLOAT32LE, "F32", true},
        {PA_SAMPLE_FLOAT32BE, "F32", true}, {PA_SAMPLE_S32LE, "I32", false},   {PA_SAMPLE_S32BE, "I32", false},
        {PA_SAMPLE_U8, "U8", false},        {PA_SAMPLE_S24LE, "s24le", false}, {PA_SAMPLE_S24_32LE, "s24-32le", false},
        {PA_SAMPLE_ALAW, "aLaw", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_name(c.format), c.name);
        EXPECT_EQ(recorded_format(c.format).has_value(), c.recorded) << c.name;
    }
}

TEST(CaptureSink, TenMinutesInSixtyFourBits) {
    EXPECT_EQ(max_samples_for(48000, 2), 57'600'000u);
    EXPECT_EQ(max_samples_for(16000, 1), 9'600'000u);
    // Past 32 bits: 384 kHz times 32 channels times 600 s.
    EXPECT_EQ(max_samples_for(384000, 32), 7'372'800'000u);
    // The largest possible arguments give about 1.7e17, which still fits in 64 bits, so no input
    // can wrap.
    EXPECT_EQ(max_samples_for(4'294'967'295u, 65535), 4'294'967'295ull * 65535ull * 600ull);
}

TEST(CaptureSink, LevelIsTheScaledClippedRms) {
    struct Case {
        std::vector<float> chunk;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // For {0.2, 0.0} the mean of the squares is 0.04 / 2 = 0.02, whose root times 4 is about
    // 0.566: silent samples count in the mean. The pairs of opposite sign show that samples do not
    // cancel out.
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, 0.0f},
        {{0.1f, -0.1f}, 4.0f * 0.1f},
        {{0.25f, -0.25f}, 1.0f},     // RMS 0.25 is full scale
        {{0.3f, 0.3f, 0.3f}, 1.0f},  // above it, clipped
        {{0.2f, 0.0f}, 4.0f * std::sqrt(0.02f)},
        {{nan, 0.1f}, 1.0f},  // never NaN in the meter
        {{std::numeric_limits<float>::infinity()}, 1.0f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(chunk_level(c.chunk), c.expected);
}

TEST(CaptureSink, AppendsUpToTheCapAndKeepsTheLevelMoving) {
    auto buffer = std::make_shared<SampleBuffer>();
    auto level = std::make_shared<LevelMeter>();
    // The cap counts single samples, not chunks or frames.
    CaptureSink sink(buffer, level, 5);

    sink.push_samples(std::vector<float>{0.1f, 0.1f});
    EXPECT_FLOAT_EQ(level->load(), 0.4f);
    sink.push_samples(std::vector<float>{});  // an empty chunk leaves the level alone
    EXPECT_FLOAT_EQ(level->load(), 0.4f);
    sink.push_samples(std::vector<float>{0.2f, 0.2f, 0.3f, 0.4f});  // only the first three fit
    sink.push_samples(std::vector<float>{0.0f});                    // full: dropped
    EXPECT_EQ(level->load(), 0.0f);                                 // yet the level follows it
    // Two samples from the first push and three of the four from the later one make up the 5, so a
    // chunk is cut in the middle rather than refused whole.
    EXPECT_EQ(*buffer->lock(), (std::vector<float>{0.1f, 0.1f, 0.2f, 0.2f, 0.3f}));
}

TEST(CaptureSink, APoisonedBufferTakesNothing) {
    auto buffer = std::make_shared<SampleBuffer>();
    auto level = std::make_shared<LevelMeter>();
    // The exception unwinds through the guard while it holds the lock, which poisons the buffer;
    // the sample pushed before the throw stays in it.
    try {
        auto held = buffer->lock();
        held->push_back(1.0f);
        throw std::runtime_error("failed while holding the buffer");
    } catch (const std::runtime_error&) {
    }
    CaptureSink sink(buffer, level, 100);
    sink.push_samples(std::vector<float>{0.5f});
    // Locking a poisoned buffer still gives access to its contents, so the test can see that 0.5
    // was not added.
    auto held = buffer->lock();
    EXPECT_TRUE(held.poisoned());
    EXPECT_EQ(*held, std::vector<float>{1.0f});
    // The level was updated although the buffer took nothing: 4 * 0.5 is 2.0, clipped to 1.0.
    EXPECT_FLOAT_EQ(level->load(), 1.0f);
}

TEST(MonoDownmix, AveragesEachFrame) {
    struct Case {
        std::vector<float> interleaved;
        std::uint16_t channels;
        std::vector<float> expected;
    };
    // Channel counts 0 and 1 both give the input back unchanged, so 0 never becomes a divisor.
    // With three channels the lone 0.6 at the end gives 0.6 / 3 = 0.2.
    const Case cases[] = {
        {{0.5f, -0.25f, 0.125f}, 0, {0.5f, -0.25f, 0.125f}},
        {{0.5f, -0.25f, 0.125f}, 1, {0.5f, -0.25f, 0.125f}},
        {{0.5f, 0.25f, -1.0f, 1.0f}, 2, {0.375f, 0.0f}},
        {{0.5f, 0.25f, 0.3f}, 2, {0.375f, 0.15f}},  // a short last frame is still divided by 2
        {{0.3f, 0.3f, 0.3f, 0.6f}, 3, {0.3f, 0.2f}},
        {{}, 2, {}},
    };
    for (const auto& c : cases) {
        const auto mono = downmix_to_mono(c.interleaved, c.channels);
        // ASSERT rather than EXPECT: the loop below indexes the expected values by the result's
        // size and must not run when the sizes differ.
        ASSERT_EQ(mono.size(), c.expected.size());
        for (std::size_t i = 0; i < mono.size(); ++i) EXPECT_FLOAT_EQ(mono[i], c.expected[i]) << i;
    }
    // Summed from -0.0: a frame of negative zeros stays negative zero.
    const auto zeros = downmix_to_mono(std::vector<float>{-0.0f, -0.0f}, 2);
    ASSERT_EQ(zeros.size(), 1u);
    // Needs signbit because -0.0 == 0.0 holds, so comparing values could not tell them apart. A
    // sum begun at +0.0 would end as +0.0.
    EXPECT_TRUE(std::signbit(zeros[0]));
}

}  // namespace
}  // namespace korvel::voice
