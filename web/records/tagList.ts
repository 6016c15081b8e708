// A list of tags as a person types it: "ops, review, ops," is ops and review. Items are trimmed,
// empty ones dropped, and a repeat keeps its first place.
export function parseTagList(text: string): string[] {
  const tags: string[] = [];
  for (const item of text.split(",")) {
    const tag = item.trim();
    if (tag && !tags.includes(tag)) tags.push(tag);
  }
  return tags;
}
