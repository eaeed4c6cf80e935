// The search box keeps its own text and hands it on 160 ms after the last keystroke; a search
// changed elsewhere (a chip removed, a view applied) replaces the text.
import { Info, Search } from "lucide-react";
import { useEffect, useId, useState } from "react";
import { useTranslate } from "../../../i18n/hooks";

export const SEARCH_DELAY_MS = 160;

export interface SearchBoxProps {
  /** The search in force. */
  value: string;
  /** Called with the text as typed once typing pauses and the text differs from `value`. */
  onCommit: (text: string) => void;
}

export function SearchBox({ value, onCommit }: SearchBoxProps) {
  const t = useTranslate();
  const tipId = useId();
  const [text, setText] = useState(value);
  const [shownValue, setShownValue] = useState(value);
  const [tip, setTip] = useState(false);

  if (value !== shownValue) {
    setShownValue(value);
    setText(value);
  }

  useEffect(() => {
    if (text === value) return;
    const timer = setTimeout(() => {
      onCommit(text);
    }, SEARCH_DELAY_MS);
    return () => {
      clearTimeout(timer);
    };
  }, [text, value, onCommit]);

  return (
    <div className="relative min-w-64 flex-1">
      <Search
        size={15}
        aria-hidden="true"
        className="pointer-events-none absolute top-1/2 left-3 -translate-y-1/2 text-fg-subtle"
      />
      <input
        type="search"
        value={text}
        onChange={(e) => {
          setText(e.target.value);
        }}
        placeholder={t("findings.search.placeholder")}
        aria-label={t("findings.chips.search")}
        autoComplete="off"
        autoCorrect="off"
        autoCapitalize="off"
        spellCheck={false}
        className="h-9 w-full rounded-lg border border-line bg-surface-2 pr-10 pl-9 text-sm text-fg outline-none transition-colors placeholder:text-fg-subtle focus:border-accent"
      />
      <button
        type="button"
        aria-label={t("findings.search.about")}
        aria-describedby={tip ? tipId : undefined}
        onMouseEnter={() => {
          setTip(true);
        }}
        onMouseLeave={() => {
          setTip(false);
        }}
        onFocus={() => {
          setTip(true);
        }}
        onBlur={() => {
          setTip(false);
        }}
        className="absolute top-1/2 right-1.5 inline-flex size-7 -translate-y-1/2 items-center justify-center rounded-md text-fg-subtle hover:text-fg"
      >
        <Info size={15} aria-hidden="true" />
      </button>
      {tip && (
        <div
          id={tipId}
          role="tooltip"
          className="qvn-card absolute top-full right-0 z-30 mt-1.5 w-80 p-3 text-xs leading-relaxed text-fg-muted"
        >
          {t("findings.search.tooltip")}
        </div>
      )}
    </div>
  );
}
