// Moves a colour towards white (amount >= 0) or black (amount < 0), channel by channel.
// Accepts "#rgb", "#rrggbb" or either without the "#"; answers "#rrggbb" in lower case.
export function shadeColor(color: string, amount: number): string {
  let hex = color.startsWith("#") ? color.slice(1) : color;
  if (hex.length === 3) hex = [...hex].map((digit) => digit + digit).join("");
  const channels = [0, 2, 4].map((at) => parseInt(hex.slice(at, at + 2), 16));
  return (
    "#" +
    channels
      .map((channel) => {
        const moved = amount >= 0 ? channel + (255 - channel) * amount : channel * (1 + amount);
        // Math.round rounds halves up, as intended for channel values.
        const clamped = Math.min(255, Math.max(0, Math.round(moved)));
        return clamped.toString(16).padStart(2, "0");
      })
      .join("")
  );
}
