// The hooks typed into a pane's shell so that it marks its prompt and commands with OSC 133:
// A (prompt starts), B (prompt ends), C (command starts) and D;<code> (command ended).
//
// C and D end with the session's marker nonce (see shellMarkers.ts), which the page puts in the
// shell's environment as MARKER_NONCE_VARIABLE. Each hook moves it into a shell variable of its
// own and removes it from the environment, so the programs the shell runs never inherit it, and
// the typed hook names only the variable: the nonce itself is never typed or echoed.

export const MARKER_NONCE_VARIABLE = "KORVEL_BLOCK_NONCE";

/** PowerShell: a prompt function that sends D, A, the folder's last segment and " > ", B and C. */
export const POWERSHELL_SCRIPT = [
  "if(-not (Test-Path function:global:__korvel_orig_prompt)){$f=Get-Item function:prompt -ErrorAction SilentlyContinue; if($f){Set-Item function:global:__korvel_orig_prompt $f.ScriptBlock}}; ",
  `if(-not (Test-Path variable:global:__korvel_nonce)){$global:__korvel_nonce=$env:${MARKER_NONCE_VARIABLE}; Remove-Item Env:${MARKER_NONCE_VARIABLE} -ErrorAction SilentlyContinue}; `,
  "function global:prompt{ $code=if($?){0}else{1}; $e=[char]27;$b=[char]7; $n=$global:__korvel_nonce; $orig= (Split-Path -Path (Get-Location) -Leaf)+' > '; ",
  '"$e]133;D;$code;$n$b$e]133;A$b$orig$e]133;B$b$e]133;C;$n$b"',
  " }; Clear-Host",
].join("");

// The A and B markers sit inside readline's non-printing brackets \[ \]: without them readline
// counts the marker bytes as prompt width and redraws long lines in the wrong column. Bash drops
// the brackets when it prints the prompt, so the shell emits exactly the same bytes.
export const BASH_HOOK = [
  'if [ -z "$__korvel_integrated" ]; then',
  ` __korvel_nonce=$${MARKER_NONCE_VARIABLE}; unset ${MARKER_NONCE_VARIABLE};`,
  ' __korvel_prompt_cmd() { local c=$?; printf \'\\033]133;D;%s;%s\\007\' "$c" "$__korvel_nonce"; };',
  ' PROMPT_COMMAND="__korvel_prompt_cmd${PROMPT_COMMAND:+; $PROMPT_COMMAND}";',
  " PS0=$'\\033]133;C;'\"$__korvel_nonce\"$'\\007'\"$PS0\";",
  " PS1=$'\\\\[\\033]133;A\\007\\\\]'\"$PS1\"$'\\\\[\\033]133;B\\007\\\\]';",
  " __korvel_integrated=1;",
  "fi; clear",
].join("");

export const ZSH_HOOK = [
  'if [ -z "$__korvel_integrated" ]; then',
  ` __korvel_nonce=$${MARKER_NONCE_VARIABLE}; unset ${MARKER_NONCE_VARIABLE};`,
  ' __korvel_precmd() { local c=$?; printf \'\\033]133;D;%s;%s\\007\' "$c" "$__korvel_nonce"; };',
  " __korvel_preexec() { printf '\\033]133;C;%s\\007' \"$__korvel_nonce\"; };",
  " precmd_functions+=(__korvel_precmd);",
  " preexec_functions+=(__korvel_preexec);",
  " PS1=$'%{\\033]133;A\\007%}'\"$PS1\"$'%{\\033]133;B\\007%}';",
  " __korvel_integrated=1;",
  "fi; clear",
].join("");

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
