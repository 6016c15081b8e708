// The hooks typed into a pane's shell so that it marks its prompt and commands with OSC 133:
// A (prompt starts), B (prompt ends), C (command starts) and D;<code> (command ended), and the
// command line with OSC 633 E.
//
// C, D and E end with the session's marker nonce (see shellMarkers.ts). The page writes it into a
// file of its private temporary folder, and the hook reads it into a shell variable and deletes
// the file before the shell runs any command: the nonce is never in an environment (which every
// program of the user can read in /proc for as long as the shell lives, and which whatever the
// start-up files run inherits), never typed and never echoed. The typed hook names only the file.

// Each hook is made for the nonce file's path, quoted as one word of its shell (`quoteForShell`).

/** PowerShell: a prompt function that sends D, A, the folder's last segment and " > ", B and C. */
export function powershellScript(file: string): string {
  return [
    "if(-not (Test-Path function:global:__korvel_orig_prompt)){$f=Get-Item function:prompt -ErrorAction SilentlyContinue; if($f){Set-Item function:global:__korvel_orig_prompt $f.ScriptBlock}}; ",
    `if(-not (Test-Path variable:global:__korvel_nonce)){$global:__korvel_nonce=(Get-Content -Raw -LiteralPath ${file} -ErrorAction SilentlyContinue); if($global:__korvel_nonce){$global:__korvel_nonce=$global:__korvel_nonce.Trim()}; Remove-Item -LiteralPath ${file} -ErrorAction SilentlyContinue}; `,
    "function global:prompt{ $code=if($?){0}else{1}; $e=[char]27;$b=[char]7; $n=$global:__korvel_nonce; $orig= (Split-Path -Path (Get-Location) -Leaf)+' > '; ",
    '"$e]133;D;$code;$n$b$e]133;A$b$orig$e]133;B$b$e]133;C;$n$b"',
    " }; Clear-Host",
  ].join("");
}

// Both hooks also report the command line the shell is about to run, before C, as OSC 633 E:
// "\" doubled, ";" and every control character as \xHH, so the line can hold neither the
// marker's separator nor its terminator. The same function serves bash and zsh.
// ";" and the C0 controls and DEL, as the two hex digits the shell's printf turns into the byte.
const ESCAPED_CODES = ["3b", ...Array.from({ length: 31 }, (_, i) => (i + 1).toString(16).padStart(2, "0")), "7f"].join(
  " ",
);
const SEND_COMMAND_LINE =
  " __korvel_send_line() { local s=$1 h c; s=${s//\\\\/\\\\\\\\}; for h in " +
  ESCAPED_CODES +
  '; do printf -v c "\\\\x$h"; s=${s//"$c"/\\\\x$h}; done; printf \'\\033]633;E;%s%s;%s\\007\' "$s" "${2:+;$2}" "$__korvel_nonce"; };';

// bash has no hook that is handed the line it read, but PS0 is expanded after the line went into
// the history, so `history 1` holds it, exactly as typed, edited or recalled. The prompt keeps
// the number the next entry will get: when the newest entry has another number the line was not
// saved. It is then reported only when "ignore duplicates" can have dropped it (the newest entry
// is that same line); when the settings also keep other lines out (a leading blank, HISTIGNORE)
// bash cannot tell which happened, so the line goes out marked "recalled" and stands only where
// no typed line does. History off: nothing is reported, and the typed line stands in.
const BASH_COMMAND_LINE =
  ' __korvel_command_line() { local e n h= re=\'^ *([0-9]+)\\*?  \'; e=$(HISTTIMEFORMAT= builtin history 1) || return; [[ $e =~ $re ]] || return; n=${BASH_REMATCH[1]}; e=${e:${#BASH_REMATCH[0]}}; if [ "$n" != "$__korvel_history_next" ]; then [[ :$SHELLOPTS: == *:history:* ]] || return; case ":$HISTCONTROL:" in *:ignoredups:*|*:erasedups:*|*:ignoreboth:*) ;; *) return;; esac; case ":$HISTCONTROL:" in *:ignorespace:*|*:ignoreboth:*) h=recalled;; esac; [ -z "$HISTIGNORE" ] || h=recalled; fi; __korvel_send_line "$e" $h; };';

/** Reads the nonce from its file and deletes the file (an error for a missing file stays unseen). */
function takeNonce(file: string): string {
  return ` { read -r __korvel_nonce < ${file}; } 2>/dev/null; command rm -f -- ${file};`;
}

// The typed hook is a command line like any other, so the shell keeps it in its history, where Up
// would bring it back and the history file would keep it. bash: every run of the hook line (a
// retry typed after the first took too) deletes the newest history entry when that entry is the
// hook itself; with history off, or a line the settings kept out, nothing is deleted.
const BASH_FORGET_HOOK =
  " __korvel_forget_hook() { local e re='^ *([0-9]+)'; e=$(HISTTIMEFORMAT= builtin history 1) || return 0; if [[ $e == *__korvel_integrated* && $e =~ $re ]]; then builtin history -d \"${BASH_REMATCH[1]}\"; fi; return 0; };";

// The A and B markers sit inside readline's non-printing brackets \[ \]: without them readline
// counts the marker bytes as prompt width and redraws long lines in the wrong column. Bash drops
// the brackets when it prints the prompt, so the shell emits exactly the same bytes.
// The prompt command returns the status it was handed, so a prompt command of the user's that
// runs after it still sees the status of the user's command in $?.
export function bashHook(file: string): string {
  return [
    'if [ -z "$__korvel_integrated" ]; then',
    takeNonce(file),
    SEND_COMMAND_LINE,
    BASH_COMMAND_LINE,
    BASH_FORGET_HOOK,
    ' __korvel_prompt_cmd() { local c=$?; __korvel_history_next=$HISTCMD; printf \'\\033]133;D;%s;%s\\007\' "$c" "$__korvel_nonce"; return $c; };',
    ' PROMPT_COMMAND="__korvel_prompt_cmd${PROMPT_COMMAND:+; $PROMPT_COMMAND}";',
    " PS0='$(__korvel_command_line)'$'\\033]133;C;'\"$__korvel_nonce\"$'\\007'\"$PS0\";",
    " PS1=$'\\\\[\\033]133;A\\007\\\\]'\"$PS1\"$'\\\\[\\033]133;B\\007\\\\]';",
    " __korvel_integrated=1;",
    "fi; __korvel_forget_hook; clear",
  ].join("");
}

// zsh's preexec is handed the line as the user typed it, whether or not it was kept in the
// history. zsh marks a last line that ends without a line feed (PROMPT_EOL_MARK, "%" or "#")
// before it runs precmd, so the mark would land inside the block before its D: the hook empties
// it in this shell. The user's start-up files are not touched, so every other zsh keeps the
// user's own mark.
// zsh has kept the first hook line in its history by the time it runs; later runs (a retry) are
// kept out by a zshaddhistory function, and HISTORY_IGNORE leaves every hook line out of the
// history file when zsh writes it.
export function zshHook(file: string): string {
  return [
    'if [ -z "$__korvel_integrated" ]; then',
    takeNonce(file),
    SEND_COMMAND_LINE,
    ' __korvel_precmd() { local c=$?; printf \'\\033]133;D;%s;%s\\007\' "$c" "$__korvel_nonce"; return $c; };',
    ' __korvel_preexec() { if [ -n "$1" ]; then __korvel_send_line "$1"; fi; printf \'\\033]133;C;%s\\007\' "$__korvel_nonce"; };',
    " __korvel_keep_out() { [[ $1 != *__korvel_integrated* ]]; };",
    " precmd_functions+=(__korvel_precmd);",
    " preexec_functions+=(__korvel_preexec);",
    " zshaddhistory_functions+=(__korvel_keep_out);",
    ' HISTORY_IGNORE="(${HISTORY_IGNORE:+$HISTORY_IGNORE|}*__korvel_integrated*)";',
    " PROMPT_EOL_MARK='';",
    " PS1=$'%{\\033]133;A\\007%}'\"$PS1\"$'%{\\033]133;B\\007%}';",
    " __korvel_integrated=1;",
    "fi; clear",
  ].join("");
}

function base64OfUtf8(text: string): string {
  let binary = "";
  for (const byte of new TextEncoder().encode(text)) binary += String.fromCharCode(byte);
  return btoa(binary);
}

/** A PowerShell line that runs the script from its base64 text, so no quote of it is typed. */
export function powershellLoader(script: string): string {
  return `iex ([Text.Encoding]::UTF8.GetString([Convert]::FromBase64String('${base64OfUtf8(script)}')))`;
}

/** PowerShell's dot-source of a script file, quoted for a single-quoted string. */
export function dotSourceCommand(path: string): string {
  return `. '${path.replace(/'/g, "''")}'`;
}

export function integrationScriptFileName(paneId: string): string {
  return `korvel-shellint-${paneId}.ps1`;
}

/**
 * The file that hands a session's marker nonce to its hook. A random part keeps a respawned
 * pane's file apart from its predecessor's, which may not be deleted yet; the host deletes files
 * of both patterns that a crash left behind at its next start.
 */
export function nonceFileName(paneId: string): string {
  const tag = Array.from(crypto.getRandomValues(new Uint8Array(6)), (byte) => byte.toString(16).padStart(2, "0")).join(
    "",
  );
  return `korvel-shellint-${paneId}-${tag}.nonce`;
}
