// The web view's own context menu offers Back, Forward and Reload, which only break the page.
// Right-click keeps its menu only where it helps: in text fields (cut, copy, paste) and over
// selected text (copy).
import { useEffect } from "react";

function isEditable(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  const field = target.closest("input, textarea, [contenteditable]");
  if (field === null) return false;
  if (field instanceof HTMLInputElement) {
    return ![
      "button",
      "checkbox",
      "radio",
      "range",
      "color",
      "file",
      "submit",
      "reset",
      "image",
    ].includes(field.type);
  }
  if (field instanceof HTMLTextAreaElement) return true;
  return (field as HTMLElement).isContentEditable;
}

/** Whether a context menu at `event` should be suppressed. */
export function suppressesContextMenu(event: MouseEvent): boolean {
  if (isEditable(event.target)) return false;
  const selection = window.getSelection();
  return selection === null || selection.isCollapsed || selection.toString() === "";
}

export function useContextMenuGuard(): void {
  useEffect(() => {
    const onMenu = (e: MouseEvent) => {
      if (suppressesContextMenu(e)) e.preventDefault();
    };
    window.addEventListener("contextmenu", onMenu);
    return () => {
      window.removeEventListener("contextmenu", onMenu);
    };
  }, []);
}
