/*
 * Feeds seeded random mutations of valid sync frames through the JSON reader and the server
 * message decoder, to show that damaged input still ends in a normal return. mutate damages a
 * recorded frame, fuzzSyncFrame runs it through both stages and drops the outcome, and the test
 * then decodes the same frame again to count those that survived. One random engine, passed by
 * reference, drives both the choice of frame and its edits.
 */
#include "convex-client/sync/SyncMessages.h"
#include "convex-client/value/JsonReading.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// The frame reader's fuzz entry point: one received text frame through the reader and the decoder.
// Any input must end in a message or an error, never a crash or a hang.
int fuzzSyncFrame(const std::uint8_t *data, std::size_t size)
{
    // The view does not own the bytes and is bounded by size, so data needs no terminating null
    // but must stay alive during the call.
    auto tree = convex::readJsonText(std::string_view(reinterpret_cast<const char *>(data), size));
    if (tree.ok())
        (void)convex::serverMessageFromJson(std::move(tree).value());
    return 0;
}

namespace {

// Frames as a deployment sends them.
const char *const recordedFrames[] = {
    R"({"type":"Transition","startVersion":{"querySet":0,"identity":0,"ts":"AAAAAAAAAAA="},"endVersion":{"querySet":1,"identity":0,"ts":"AQAAAAAAAAA="},"modifications":[{"type":"QueryUpdated","queryId":0,"value":{"a":[1,2.5,{"$integer":"AQAAAAAAAAA="},{"$bytes":"AQI="},{"$float":"AAAAAAAA+H8="}]},"logLines":["x"],"journal":null}]})",
    R"({"type":"Transition","startVersion":{"querySet":1,"identity":0,"ts":"AQAAAAAAAAA="},"endVersion":{"querySet":2,"identity":1,"ts":"AgAAAAAAAAA="},"modifications":[{"type":"QueryFailed","queryId":3,"errorMessage":"e","logLines":[],"errorData":{"code":"X"}},{"type":"QueryRemoved","queryId":1}],"serverTs":5,"clientClockSkew":-3})",
    R"({"type":"MutationResponse","requestId":0,"success":true,"result":null,"ts":"BQAAAAAAAAA=","logLines":[]})",
    R"({"type":"ActionResponse","requestId":1,"success":false,"result":"failed","logLines":["l"],"errorData":"d"})",
    R"({"type":"AuthError","error":"expired","baseVersion":0,"authUpdateAttempted":true})",
    R"({"type":"FatalError","error":"x"})",
    R"({"type":"TransitionChunk","chunk":"{","partNumber":0,"totalParts":2,"transitionId":"t"})",
    R"({"type":"Ping"})",
    R"(["Ping"])",
};

const char *const splices[] = {"[", "{", "]", "}", ",", ":", "\"", "\\", "null", "1e999", "-0", "18446744073709551616",
                               "{\"$integer\":", "{\"$set\":", "\"type\":", "\xC3", "\xFF", "\\u0000", "\\uD800", "[[[[[[[["};

std::string mutate(std::string frame, std::mt19937 &random)
{
    const int edits = 1 + int(random() % 4);
    for (int e = 0; e < edits; ++e) {
        // An earlier erase can empty the frame. Position 0 then avoids a modulo by zero and is
        // still valid for erase, insert and substr.
        const std::size_t at = frame.empty() ? 0 : random() % frame.size();
        switch (random() % 5) {
        case 0: if (!frame.empty()) frame[at] = char(random() % 256); break;
        // erase, like substr below, clamps a count that runs past the end.
        case 1: frame.erase(at, random() % 8); break;
        case 2: frame.insert(at, splices[random() % std::size(splices)]); break;
        case 3: frame.insert(at, frame.substr(at, random() % 64)); break;
        // Up to 299 openers in a row can exceed the nesting depth that the reader accepts, which
        // ends below 128 levels.
        case 4: frame.insert(at, std::string(std::size_t(random() % 300), random() % 2 ? '[' : '{')); break;
        }
    }
    return frame;
}

} // namespace

TEST(ConvexSyncFrameFuzz, SeededMutationsOfRecordedFramesEndCleanly)
{
    // A fixed seed makes a failing round repeat on the next run.
    std::mt19937 random(0x26);
    const auto started = std::chrono::steady_clock::now();
    // Counts the frames that still decode, so a run in which nothing gets past the reader fails
    // instead of passing idly.
    int decoded = 0;
    for (int round = 0; round < 30000; ++round) {
        const std::string frame = mutate(recordedFrames[random() % std::size(recordedFrames)], random);
        fuzzSyncFrame(reinterpret_cast<const std::uint8_t *>(frame.data()), frame.size());
        auto tree = convex::readJsonText(frame);
        decoded += tree.ok() && convex::serverMessageFromJson(std::move(tree).value()).ok();
    }
    // Some mutations keep a valid message; the loop must finish well within its time.
    EXPECT_GT(decoded, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}
