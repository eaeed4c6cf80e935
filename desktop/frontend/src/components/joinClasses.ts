/** The non-empty class names joined by single blanks. */
export function joinClasses(...names: (string | false | null | undefined)[]): string {
  return names.filter((n) => typeof n === "string" && n.trim() !== "").join(" ");
}
