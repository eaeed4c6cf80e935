// A date field of our own: a text box that takes the date in the language's order (31-12-2026 in
// Dutch, 31/12/2026 in English) and hands on an ISO date. The web view's own date field shows the
// desktop's order whatever the language and today's date in grey as if it were filled in. Text
// that is no date of the calendar is refused in words ("Enter a valid date.") once the box is left
// or Enter is pressed, and kept as typed so that it can be corrected.
import { CalendarDays } from "lucide-react";
import { useId, useState, type KeyboardEvent, type ReactNode } from "react";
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
  /**
   * The id of the owner's own text that says what is wrong; while given, the field does not add
   * its own refusal of unreadable text.
   */
  describedBy?: string;
  /**
   * Tab does not leave the box while it holds text that is no date: the refusal shows instead.
   * For a box whose text is lost when the focus leaves (a panel that then closes).
   */
  holdUnreadable?: boolean;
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
  holdUnreadable = false,
  size = "md",
  className,
}: DateFieldProps) {
  const id = useId();
  const refusalId = useId();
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
  // Text that is no date is marked and refused once the box is left or Enter is pressed, not
  // while it is being typed.
  const [editing, setEditing] = useState(false);
  const unreadable = parseDateText(text) === null;
  const refused = !editing && unreadable;
  const wrong = invalid || refused;
  const ownRefusal = refused && describedBy === undefined;
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (!unreadable) return;
    if (e.key === "Enter") {
      setEditing(false);
    } else if (e.key === "Tab" && holdUnreadable) {
      e.preventDefault();
      setEditing(false);
    }
  };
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
          aria-describedby={ownRefusal ? refusalId : describedBy}
          onKeyDown={onKeyDown}
          onChange={(e) => {
            const next = e.target.value;
            setText(next);
            setEditing(true);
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
            "w-full rounded-lg border bg-surface-2 pr-8 text-sm text-fg tabular-nums outline-none placeholder:text-fg-subtle",
            size === "sm" ? "h-8 pl-2.5" : "h-9 pl-3",
            // A refused value keeps its red border while it holds the focus.
            wrong ? "border-critical" : "border-line focus:border-accent",
          )}
        />
        <CalendarDays
          size={14}
          aria-hidden="true"
          className="pointer-events-none absolute top-1/2 right-2.5 -translate-y-1/2 text-fg-subtle"
        />
      </div>
      {ownRefusal && (
        <p id={refusalId} role="alert" className="mt-1 text-xs text-critical">
          {translate(lang, "misc.invalidDate")}
        </p>
      )}
    </div>
  );
}
