#include "tray/tray_model.h"

#include <memory>

#include "core/file_system.h"
#include "core/ini_file.h"
#include "core/settings_file.h"

namespace tavrix {
namespace {

bool Word(const IniFile& ini, std::string_view section, std::string_view key, bool fallback) {
    const auto value = ini.Get(section, key);
    if (!value || value->empty()) return fallback;
    return *value == "True";
}

std::string SettingsPath(const std::string& appDir) { return appDir + "marlek.ini"; }

}  // namespace

TraySettings ReadTraySettings(FileSystem& fs, const std::string& appDir) {
    std::string bytes;
    {
        // The same lock as the other programs' readers and writers: a reader
        // between their read and their replace sees one whole version.
        const std::unique_ptr<FileLock> lock = fs.LockForUpdate(SettingsPath(appDir));
        if (fs.ReadAll(SettingsPath(appDir), bytes).failed()) bytes.clear();
    }
    const IniFile ini = IniFile::Parse(bytes);
    TraySettings s;
    s.ShowTSMsg = Word(ini, "Toolbar", "ShowTSMsg", true);
    s.Allow_Remote = Word(ini, "Remote_Options", "Allow_Remote", true);
    s.Remote_Multinstance = Word(ini, "Remote_Options", "Remote_Multinstance", false);
    return s;
}

bool WriteTraySettings(FileSystem& fs, const std::string& appDir, const TraySettings& settings) {
    const std::string path = SettingsPath(appDir);
    // The main program and the runner rewrite the file too: without the lock
    // an update of theirs between this read and this replace would be lost.
    const std::unique_ptr<FileLock> lock = fs.LockForUpdate(path);
    std::string bytes;
    // A file that is there but cannot be read is not replaced: the other
    // programs' keys would be lost.
    if (fs.ReadAll(path, bytes).failed()) {
        if (fs.Stamp(path)) return false;
        bytes.clear();
    }
    IniFile ini = IniFile::Parse(bytes);
    ini.Set("Toolbar", "ShowTSMsg", settings.ShowTSMsg ? "True" : "False");
    return !fs.WriteAtomically(path, ini.Serialize()).failed();
}

TrayStartDecision DecideTrayStart(bool remoteSession, const TraySettings& settings, bool previousInstance) {
    if (remoteSession) {
        if (!settings.Allow_Remote) return {TrayStart::EndWithMessage, "Sorry, remote instances are not allowed"};
        if (previousInstance && !settings.Remote_Multinstance)
            return {TrayStart::EndWithMessage, "Sorry, multiple (remote) instances are not allowed"};
        return {};
    }
    if (previousInstance) return {TrayStart::EndSilently, ""};
    return {};
}

bool TrayCapable(bool isNT, unsigned long major, unsigned long minor) {
    return !isNT || major * 100 + minor > 350;
}

std::string TrayTip(std::string_view status) {
    return status.empty() ? std::string(kTrayIdleTip) : std::string(status);
}

TrayMenuState TrayMenuFor(std::string_view state) {
    TrayMenuState m;
    m.showContinue = state == "Paused";
    m.showPause = !m.showContinue;
    m.showSep2 = m.showPause || m.showContinue;
    return m;
}

bool StatusEndsTray(std::string_view status) { return status.find("Service Stop") != std::string_view::npos; }

RunnerStartPoll::Action RunnerStartPoll::Step(const Inputs& in) {
    if (done_) return Action::Wait;
    if (in.linked) return Finish(Action::Linked);
    const bool firstStep = first_;
    first_ = false;
    if (service_) {
        if (firstStep) {
            since_ = in.nowMs;
            // Already running (perhaps in another session) or paused: it is
            // not ours to start, and it does not answer here.
            if (in.serviceState == "Running" || in.serviceState == "Paused") return Finish(Action::GiveUp);
            if (in.serviceState == "Start Pending" || in.serviceState == "Coninue Pending") return Action::Wait;
            ++starts_;
            return Action::StartService;
        }
        if (!in.startAccepted) return Finish(Action::GiveUp);
        if (in.nowMs >= since_ + kWaitMs) return Finish(Action::GiveUp);
        return Action::Wait;
    }
    if (!firstStep && !in.startedProcessEnded && in.startAccepted) {
        // Still starting up, or up but slow to answer.
        if (in.nowMs >= since_ + kWaitMs) return Finish(Action::GiveUp);
        return Action::Wait;
    }
    if (starts_ >= kProgramStarts) return Finish(Action::Fail);
    ++starts_;
    since_ = in.nowMs;
    return Action::StartProgram;
}

}  // namespace tavrix
