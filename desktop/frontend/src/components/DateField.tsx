// A date field of our own: a text box that takes the date in the language's order (31-12-2026 in
// Dutch, 31/12/2026 in English) and hands on an ISO date. The web view's own date field shows the
// desktop's order whatever the language and today's date in grey as if it were filled in.
import { CalendarDays } from "lucide-react";
import { useId, useState, type ReactNode } from "react";
import { translate, type Lang } from "../i18n/translate";
import { formatDateText, parseDateText } from "./dateText";
import { joinClasses } from "./joinClasses";

export interface DateFieldProps {
  label: ReactNode;
  /** The interface language: the order the date is typed and shown in. */
  lang: Lang;
  /** The date as an ISO date (2026-12-31), or "" for none. */
  value: string;
  /**
   * Every edit: the ISO date typed ("" when the box is empty) and whether the text is a date at
   * all; text that is not hands on "" and false.
   */
  onChange: (value: string, valid: boolean) => void;
  /** Marks the box as holding a wrong value (its border, aria-invalid). */
  invalid?: boolean;
  /** The id of the text that says what is wrong. */
  describedBy?: string;
  size?: "sm" | "md";
  className?: string;
}

export function DateField({
  label,
  lang,
  value,
  onChange,
  invalid = false,
  describedBy,
  size = "md",
  className,
}: DateFieldProps) {
  const id = useId();
  const [text, setText] = useState(() => formatDateText(value, lang));
  // A value or language set from outside (a reset, a refused bound, another language) replaces
  // the text unless the text already names that value.
  const [shown, setShown] = useState({ value, lang });
  if (shown.value !== value || shown.lang !== lang) {
    const typed = parseDateText(text);
    setShown({ value, lang });
    if (typed !== null && (typed !== value || shown.lang !== lang))
      setText(formatDateText(value, lang));
  }
  // Text that is no date is marked once the box is left, not while it is being typed.
  const [editing, setEditing] = useState(false);
  const wrong = invalid || (!editing && parseDateText(text) === null);
  return (
    <div className={className}>
      <label
        htmlFor={id}
        className={joinClasses(
          "block text-xs font-medium text-fg-muted",
          size === "sm" ? "mb-1" : "mb-1.5",
        )}
      >
        {label}
      </label>
      <div className="relative">
        <input
          id={id}
          type="text"
          inputMode="numeric"
          autoComplete="off"
          spellCheck={false}
          value={text}
          placeholder={translate(lang, "misc.datePattern")}
          aria-invalid={wrong}
          aria-describedby={describedBy}
          onChange={(e) => {
            const next = e.target.value;
            setText(next);
            const parsed = parseDateText(next);
            onChange(parsed ?? "", parsed !== null);
          }}
          onFocus={() => {
            setEditing(true);
          }}
          onBlur={() => {
            setEditing(false);
            // A date written another way is shown in the language's order; one the owner did not
            // take (value unchanged) is put back.
            if (parseDateText(text) !== null) setText(formatDateText(value, lang));
          }}
          className={joinClasses(
            "w-full rounded-lg border bg-surface-2 pr-8 text-sm text-fg tabular-nums outline-none placeholder:text-fg-subtle focus:border-accent",
            size === "sm" ? "h-8 pl-2.5" : "h-9 pl-3",
            wrong ? "border-critical" : "border-line",
          )}
        />
        <CalendarDays
          size={14}
          aria-hidden="true"
          className="pointer-events-none absolute top-1/2 right-2.5 -translate-y-1/2 text-fg-subtle"
        />
      </div>
    </div>
  );
}
