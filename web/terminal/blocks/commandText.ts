// Command lines as the blocks show them: without the integration hook that the system typed.

const BASE64_LOADER = /iex\s*\(\s*\[Text\.Encoding\][\s\S]*$/i;
const INSTALL_GUARD = "__korvel_integrated";

export function cleanCommand(command: string): string {
  let text = command.replace(BASE64_LOADER, "");
  const guard = text.toLowerCase().indexOf(INSTALL_GUARD);
  if (guard >= 0) text = text.slice(0, guard);
  return text.trimEnd();
}

/** True for the hook line itself, which must never show up as a block of its own. */
export function isIntegrationCommand(command: string): boolean {
  const compact = command.replace(/\s+/g, "");
  return (compact.includes("Text.Encoding") && compact.includes("FromBase64String")) || compact.includes(INSTALL_GUARD);
}
