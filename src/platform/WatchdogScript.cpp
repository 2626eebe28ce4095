// The watchdog script that launchd runs every minute. It is a POSIX shell script for /bin/sh (dash here): while
// the app's executable exists it only hands a stale heartbeat over to the executable's own recovery; once the
// executable is gone it undoes what a shell can undo and, ten minutes later, removes the rule, a dangling link,
// the agent and itself.
#include "platform/Setup.h"

#include "core/Text.h"
#include "platform/SetupCommands.h"

#include <map>

namespace quorvello::Setup {

namespace {

// Every privileged command is "$S -n" and a whitelisted line, so that it never waits for a password. A paused
// process is recognised by the base name of its executable (readlink of /proc/<pid>/exe; a replaced executable
// reads with " (deleted)" after it), not by the shortened name ps gives.
constexpr std::string_view scriptTemplate = R"script(#!/bin/sh
# Quorvello watchdog (written by Quorvello; refreshed each launch).
D="$HOME/Library/Application Support/Quorvello"
EXE=@EXE@
LABEL=@LABEL@
S=@SUDO@
TAB=$(printf '\t')

# Gives the sleep switch back, unless sleep was already off before Quorvello held it.
release_hold() {
  [ -e "$D/hold" ] || return 0
  if [ -e "$D/sleep-off-before" ]; then
    rm -f "$D/hold"
    return 0
  fi
  if "$S" -n @SLEEP_ON@ >/dev/null 2>&1; then
    rm -f "$D/hold"
  fi
}

# Puts back the settings files that Approve everything changed, each only while it is exactly as Quorvello left it.
# A target is the real file, links resolved, so a link of the person's stays a link.
restore_approve() {
  R="$D/approve-restore"
  if [ ! -e "$D/auto-approve.json" ] || [ ! -d "$R" ]; then
    return 0
  fi
  ok=1
  for f in claude codex; do
    [ -e "$R/$f.target" ] || continue
    t=$(cat "$R/$f.target")
    [ -f "$t" ] || continue
    sum=$(@SHASUM@ -a 256 < "$t" | cut -d ' ' -f 1)
    if [ "$sum" = "$(cat "$R/$f.sha")" ]; then
      # The copy has the target's permission bits; a new file takes them whole when no umask clears any.
      rm -f "$t.quorvello-tmp"
      if ! (umask 0 && cp "$R/$f.restored" "$t.quorvello-tmp") || ! @MV@ -f "$t.quorvello-tmp" "$t"; then
        ok=0
      fi
    else
      ok=0
    fi
  done
  if [ "$ok" = 1 ]; then
    rm -rf "$R" "$D/auto-approve.json"
  fi
}

# Undoes what a shell can: paused processes, Low Power Mode, Time Machine, the sleep switch and Approve everything.
# Slowed processes are left to the app's own recovery.
restore_all() {
  if [ -e "$D/resume-pids" ]; then
    while IFS="$TAB" read -r pid path || [ -n "$pid" ]; do
      case "$pid" in
        '' | *[!0-9]*) continue ;;
      esac
      exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
      exe=${exe% (deleted)}
      if [ "${exe##*/}" = "${path##*/}" ]; then
        kill -CONT "$pid" 2>/dev/null
      fi
    done < "$D/resume-pids"
    rm -f "$D/resume-pids" "$D/touched.json"
  fi
  if [ -e "$D/powermode-restore" ]; then
    read -r key value < "$D/powermode-restore"
    case "$key $value" in
      'powermode 0' | 'powermode 1' | 'powermode 2' | 'lowpowermode 0' | 'lowpowermode 1')
        if "$S" -n @PMSET@ -b "$key" "$value" >/dev/null 2>&1; then
          rm -f "$D/powermode-restore"
        fi
        ;;
      *) rm -f "$D/powermode-restore" ;;
    esac
  fi
  if [ -e "$D/timemachine-restore" ]; then
    if "$S" -n @TIME_MACHINE_ON@ >/dev/null 2>&1; then
      rm -f "$D/timemachine-restore"
    fi
  fi
  release_hold
  restore_approve
}

if [ -f "$EXE" ] && [ -x "$EXE" ]; then
  rm -f "$D/gone"
  if [ -e "$D/alive" ]; then
    now=$(date +%s)
    beat=$(stat -c %Y "$D/alive" 2>/dev/null) || beat=0
    # A beat more than a few seconds ahead of the clock (set back since) is no sign of life: a live app beats again
    # within 2 s.
    age=$((now - beat))
    if [ "$age" -lt 40 ] && [ "$age" -ge -5 ]; then
      exit 0
    fi
    exec "$EXE" cli watchdog
  fi
  release_hold
  exit 0
fi

restore_all
now=$(date +%s)
[ -e "$D/gone" ] || echo "$now" > "$D/gone"
since=$(cat "$D/gone" 2>/dev/null)
case "$since" in
  '' | *[!0-9]*) since=$now ;;
esac
if [ $((now - since)) -lt 600 ]; then
  exit 0
fi
# The link first: once the rule is gone, sudo allows nothing more.
if [ -L @LINK@ ] && [ ! -e @LINK@ ]; then
  "$S" -n @REMOVE_LINK@ >/dev/null 2>&1
fi
"$S" -n @REMOVE_RULE@ >/dev/null 2>&1
rm -f "$HOME/Library/LaunchAgents/$LABEL.plist" "$D/gone" "$D/alive" "$D/watchdog.sh"
@LAUNCHCTL@ bootout "gui/$(id -u)/$LABEL" >/dev/null 2>&1
exit 0
)script";

// The template with each "@NAME@" replaced by its value, in one pass, so that no value is read as a name.
std::string filledIn(std::string_view text, const std::map<std::string_view, std::string>& values)
{
    std::string out;
    while (!text.empty()) {
        const auto open = text.find('@');
        const auto close = open == std::string_view::npos ? open : text.find('@', open + 1);
        if (close == std::string_view::npos) {
            out += text;
            break;
        }
        const auto value = values.find(text.substr(open, close - open + 1));
        if (value == values.end()) {
            out += text.substr(0, open + 1);
            text.remove_prefix(open + 1);
            continue;
        }
        out += text.substr(0, open);
        out += value->second;
        text.remove_prefix(close + 1);
    }
    return out;
}

std::string word(const SystemPath& path)
{
    return Text::shellWord(path.resolved());
}

} // namespace

std::string watchdogScript(std::string_view executable)
{
    return filledIn(scriptTemplate, {
        {"@EXE@", Text::shellQuoted(executable)},
        {"@LABEL@", std::string(watchdogLabel)},
        {"@SUDO@", word(SystemPaths::sudo)},
        {"@SLEEP_ON@", shellLine(pmset({"-a", "disablesleep", "0"}))},
        {"@SHASUM@", word(SystemPaths::shasum)},
        {"@MV@", word(SystemPaths::mv)},
        {"@PMSET@", word(SystemPaths::pmset)},
        {"@TIME_MACHINE_ON@", shellLine(tmutil("enable"))},
        {"@REMOVE_RULE@", shellLine(removal(SystemPaths::sudoersRule))},
        {"@LINK@", word(SystemPaths::cliLink)},
        {"@REMOVE_LINK@", shellLine(removal(SystemPaths::cliLink))},
        {"@LAUNCHCTL@", word(SystemPaths::launchctl)},
    });
}

std::string watchdogScript()
{
    return watchdogScript(executablePath());
}

} // namespace quorvello::Setup
