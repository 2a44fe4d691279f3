#include "runtime/ide_channel.h"

#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/shared_block_names.h"

namespace {

// A variable's shown value never takes more than this much of the block.
constexpr size_t kMaxValueBytes = 4096;
// How long an ending game keeps trying to tell a living IDE so.
constexpr std::chrono::seconds kLastWordWait{30};

// Block texts come from another process: parsed without recursion, so no nesting depth can exhaust the stack.
void parseBlockText(rapidjson::Document& doc, const std::string& text) {
    doc.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
}

bool isIdeCommand(const std::string& text) {
    if (text.empty()) return false;
    rapidjson::Document doc;
    parseBlockText(doc, text);
    if (doc.HasParseError() || !doc.IsObject()) return false;
    auto type = doc.FindMember("type");
    return type != doc.MemberEnd() && type->value.IsString() && std::string(type->value.GetString()) == "mingling";
}

}  // namespace

std::unique_ptr<IdeChannel> IdeChannel::attach() {
    // The IDE names itself: a plain pid above 1 of a process that runs now. Its start time tells it from a later
    // process that gets the same pid.
    const long pid = platform::idePidFromText(std::getenv("CORVEX_IDE"));
    const unsigned long long started = platform::processStartTime(pid);
    if (started == 0) return nullptr;
    std::unique_ptr<IdeChannel> channel(new IdeChannel());
    if (!channel->game_.attach("game_corvex")) return nullptr;
    // Without the breakpoint block the game still reports to the IDE; it just has no breakpoints.
    channel->debug_.attach("game_debug");
    channel->idePid_ = pid;
    channel->ideStarted_ = started;
    return channel;
}

bool IdeChannel::ideGone() const {
    if (idePid_ <= 0) return false;
    // An ended process (a zombie included) has no start time; a reused pid has another.
    return platform::processStartTime(idePid_) != ideStarted_;
}

void IdeChannel::leave() {
    game_.detach();
    debug_.detach();
}

bool IdeChannel::stillJoined() {
    if (!game_.attached()) return false;
    // A game that outlives its IDE (closed while the game runs on) stops using the channel at once: the IDE is
    // removing it, and nothing of it may be touched, let alone made anew.
    if (!ideGone()) return true;
    leave();
    return false;
}

void IdeChannel::write(const std::string& message, bool isStop) {
    if (!game_.attached()) return;
    // An error the IDE has not read yet ends the run for it: nothing replaces it.
    if (!waiting_.empty() && !waitingIsStop_ && errorSent_) return;
    waiting_ = message;
    waitingIsStop_ = isStop;
    flush();
}

bool IdeChannel::flush() {
    if (!waiting_.empty() && !stillJoined()) waiting_.clear();
    // Short: the frame loop and the pause loop call this, and try again soon.
    return waiting_.empty() || writeWaiting(std::chrono::milliseconds(20), false);
}

void IdeChannel::dropWaitingStop() {
    if (waitingIsStop_) waiting_.clear();
    waitingIsStop_ = false;
}

bool IdeChannel::writeWaiting(std::chrono::milliseconds timeout, bool dropCommand) {
    if (!game_.attached() || !game_.lock(timeout)) return false;
    // The IDE's command is for the game to take first; a report written over it would lose a Continue or a step.
    const bool written = (dropCommand || !isIdeCommand(game_.text())) && game_.setText(waiting_);
    game_.unlock();
    if (written) {
        waiting_.clear();
        waitingIsStop_ = false;
    }
    return written;
}

void IdeChannel::sendError(const std::string& info) {
    if (errorSent_) return;
    errorSent_ = true;
    write("{\"type\":\"err\",\"info\":" + jsonQuote(cutUtf8(info, kMaxValueBytes)) + "}");
}

void IdeChannel::sendRunEnd() {
    if (!game_.attached()) return;
    if (!errorSent_) {
        waiting_ = "{\"type\":\"runend\"}";
        waitingIsStop_ = false;
    }
    // Kept trying while the IDE lives: its poller may be slow, or another party may hold the lock for a while. A
    // game whose window closed does not linger for ever, though.
    const auto giveUp = std::chrono::steady_clock::now() + kLastWordWait;
    while (!waiting_.empty() && !ideGone()) {
        if (writeWaiting(platform::SharedBlock::kLockTimeout, true)) return;
        if (std::chrono::steady_clock::now() > giveUp) {
            std::fprintf(stderr, "Corvex: the IDE took no message for %lld s; the game ends without telling it\n",
                         static_cast<long long>(kLastWordWait.count()));
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void IdeChannel::sendStop(const std::string& fileName, int line, const std::string& text,
                          const std::vector<std::pair<std::string, std::string>>& variables) {
    const std::string head = "{\"type\":\"data\",\"fileName\":" + jsonQuote(fileName) +
                             ",\"num\":" + std::to_string(line) +
                             ",\"str\":" + jsonQuote(cutUtf8(text, kMaxValueBytes)) + ",\"data\":[";
    std::string message = head;
    const size_t room = game_.size() > 3 ? game_.size() - 3 : 0;  // "]}" and the zero byte
    bool first = true;
    for (const auto& [name, value] : variables) {
        std::string item = "{" + jsonQuote(cutUtf8(name, 256)) + ":" + jsonQuote(cutUtf8(value, kMaxValueBytes)) + "}";
        if (message.size() + item.size() + 1 > room) break;
        if (!first) message.push_back(',');
        message += item;
        first = false;
    }
    write(message + "]}", true);
}

std::string IdeChannel::takeCommand() {
    if (!stillJoined() || !game_.lock()) return std::string();
    std::string command;
    const std::string text = game_.text();
    if (!text.empty()) {
        rapidjson::Document doc;
        parseBlockText(doc, text);
        if (!doc.HasParseError() && doc.IsObject()) {
            auto type = doc.FindMember("type");
            auto data = doc.FindMember("data");
            if (type != doc.MemberEnd() && type->value.IsString() &&
                std::string(type->value.GetString()) == "mingling") {
                if (data != doc.MemberEnd() && data->value.IsString())
                    command.assign(data->value.GetString(), data->value.GetStringLength());
                game_.setText(std::string());
            }
        }
    }
    game_.unlock();
    return command;
}

bool IdeChannel::breakpointsChanged(std::string& text) {
    if (!stillJoined() || !debug_.attached() || !debug_.lock()) return false;
    std::string current = debug_.text();
    debug_.unlock();
    if (breakpointsSeen_ && current == lastBreakpoints_) return false;
    breakpointsSeen_ = true;
    lastBreakpoints_ = current;
    text = std::move(current);
    return true;
}

std::map<std::string, std::vector<int>> parseBreakpoints(const std::string& text) {
    std::map<std::string, std::vector<int>> result;
    rapidjson::Document doc;
    parseBlockText(doc, text);
    if (doc.HasParseError() || !doc.IsObject()) return result;
    for (const auto& member : doc.GetObject()) {
        if (!member.value.IsString()) continue;
        std::vector<int>& lines = result[std::string(member.name.GetString(), member.name.GetStringLength())];
        const std::string list(member.value.GetString(), member.value.GetStringLength());
        size_t start = 0;
        while (start <= list.size()) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos) comma = list.size();
            // Digits only: a part such as "7\u00002" or " 7" is no line number.
            const std::string part = list.substr(start, comma - start);
            // At most 9 digits, so the number always fits.
            bool digits = !part.empty() && part.size() <= 9;
            int line = 0;
            for (size_t i = 0; digits && i < part.size(); ++i) {
                digits = part[i] >= '0' && part[i] <= '9';
                if (digits) line = line * 10 + (part[i] - '0');
            }
            if (digits && line > 0) lines.push_back(line);
            start = comma + 1;
        }
    }
    return result;
}
