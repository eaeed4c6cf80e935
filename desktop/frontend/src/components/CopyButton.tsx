import { Check, Copy } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslate } from "../i18n/hooks";

const COPIED_MS = 1500;

export interface CopyButtonProps {
  text: string;
  /** Accessible name and tooltip. */
  label: string;
}

/**
 * Writes `text` to the clipboard. After a successful write it shows a check mark and "Copied" for
 * 1.5 s (a second copy in that time does not extend it); a refused write changes nothing.
 */
export function CopyButton({ text, label }: CopyButtonProps) {
  const t = useTranslate();
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(text);
    } catch {
      return;
    }
    if (timer.current !== null) return;
    setCopied(true);
    timer.current = setTimeout(() => {
      timer.current = null;
      setCopied(false);
    }, COPIED_MS);
  };

  const name = copied ? t("actions.copied") : label;
  const Icon = copied ? Check : Copy;
  return (
    <button
      type="button"
      aria-label={name}
      title={name}
      onClick={() => {
        void copy();
      }}
      className={
        "inline-flex size-6 shrink-0 items-center justify-center rounded-md transition-colors hover:bg-surface-2 " +
        (copied ? "text-success" : "text-fg-subtle hover:text-fg")
      }
    >
      <Icon size={13} aria-hidden="true" />
    </button>
  );
}
