// One list filter: a popover button with the number of chosen values, and a panel of check boxes
// with the count of each option. Opened, the focus is on the first chosen option (else the first);
// the arrows, Home, End and Page Up/Down move it, Space and Enter tick it, typing the start of an
// option's text finds it, and Escape closes the panel, as in the single-choice lists. The option
// that holds the focus while the keys are used carries the list's mark (data-active), set here:
// the desktop web view gives a focus that a script moves the look of the focus before it, so after
// a click no option matched :focus-visible however far the arrows moved.
import { useRef, useState, type KeyboardEvent } from "react";
import { keepInSight } from "../../../components";
import { isTypedCharacter, moveKey, typeAhead, type Typed } from "../../../components/listKeys";
import { useLang, useTranslate } from "../../../i18n/hooks";
import { formatNumber } from "../../../i18n/format";
import { OPTION_SEARCH_FROM, visibleOptions } from "../model";
import { Popover } from "./Popover";

export interface LabelledOption {
  value: string;
  label: string;
  tooltip?: string;
  count: number;
}

export interface ListFilterProps {
  label: string;
  options: readonly LabelledOption[];
  chosen: readonly string[];
  onToggle: (value: string) => void;
  onClear: () => void;
  width?: number;
}

export function ListFilter({
  label,
  options,
  chosen,
  onToggle,
  onClear,
  width = 264,
}: ListFilterProps) {
  return (
    <Popover label={label} badge={chosen.length} accent={chosen.length > 0} width={width}>
      {(_close, byKeys) => (
        <OptionList
          label={label}
          options={options}
          chosen={chosen}
          onToggle={onToggle}
          onClear={onClear}
          byKeys={byKeys}
        />
      )}
    </Popover>
  );
}

function OptionList({
  label,
  options,
  chosen,
  onToggle,
  onClear,
  byKeys,
}: Omit<ListFilterProps, "width"> & { byKeys: boolean }) {
  const t = useTranslate();
  const lang = useLang();
  const [query, setQuery] = useState("");
  const shown = visibleOptions(options, query);
  const list = useRef<HTMLUListElement>(null);
  const typed = useRef<Typed>({ text: "", at: 0 });
  // The option whose box has the focus (-1: none), and whether the keys are in use: a mouse press
  // in the list hides the mark until the next key.
  const [active, setActive] = useState(-1);
  const [keyed, setKeyed] = useState(byKeys);
  const first = Math.max(
    0,
    shown.findIndex((o) => chosen.includes(o.value)),
  );

  // The list scrolls just far enough to show the option, never the page around it.
  const focusOption = (index: number) => {
    const item = list.current?.querySelector(`[data-index="${String(index)}"]`);
    item?.querySelector("input")?.focus({ preventScroll: true });
    if (item && list.current) keepInSight(item, list.current);
  };

  // Keys reach the list from the focused option's box. Each one handled here is kept from the
  // page behind, which would scroll on the arrows, Home, End and Page Up/Down.
  const onListKey = (e: KeyboardEvent<HTMLUListElement>) => {
    setKeyed(true);
    const item = e.target instanceof Element ? e.target.closest("[data-index]") : null;
    const at = Number(item?.getAttribute("data-index") ?? "-1");
    if (at < 0) return;
    const to = moveKey(e.key, shown, at);
    if (to !== null) {
      e.preventDefault();
      focusOption(to);
    } else if (e.key === "Enter") {
      // Space ticks a box by itself; Enter does the same here.
      e.preventDefault();
      const o = shown[at];
      if (o) onToggle(o.value);
    } else if (isTypedCharacter(e)) {
      e.preventDefault();
      const found = typeAhead(typed.current, e.key, e.timeStamp, shown, at);
      if (found >= 0) focusOption(found);
    }
  };

  return (
    <div className="flex flex-col gap-2">
      {options.length >= OPTION_SEARCH_FROM && (
        <input
          type="search"
          value={query}
          onChange={(e) => {
            setQuery(e.target.value);
          }}
          onKeyDown={(e) => {
            setKeyed(true);
            if (e.key !== "ArrowDown") return;
            e.preventDefault();
            focusOption(0);
          }}
          placeholder={t("findings.filters.filterOptions")}
          aria-label={t("findings.filters.filterOptions")}
          autoComplete="off"
          spellCheck={false}
          className="h-8 w-full rounded-lg border border-line bg-surface-2 px-2.5 text-xs text-fg outline-none placeholder:text-fg-subtle focus:border-accent"
        />
      )}
      {/* The options' boxes take the focus; their keys bubble to the list. */}
      {/* eslint-disable-next-line jsx-a11y/no-noninteractive-element-interactions */}
      <ul
        ref={list}
        className="max-h-72 overflow-y-auto"
        aria-label={label}
        onKeyDown={onListKey}
        onMouseDown={() => {
          setKeyed(false);
        }}
        onFocus={(e) => {
          const item = e.target.closest("[data-index]");
          setActive(Number(item?.getAttribute("data-index") ?? "-1"));
        }}
        onBlur={(e) => {
          if (!(e.relatedTarget instanceof Node && e.currentTarget.contains(e.relatedTarget)))
            setActive(-1);
        }}
      >
        {shown.map((o, i) => (
          <li
            key={o.value}
            data-index={i}
            data-active={keyed && i === active ? "" : undefined}
            className="qvn-option rounded-md"
          >
            <label
              title={o.tooltip}
              className="flex cursor-pointer items-center gap-2 rounded-md px-1.5 py-1 text-sm text-fg hover:bg-surface-2"
            >
              <input
                type="checkbox"
                data-autofocus={i === first ? "" : undefined}
                checked={chosen.includes(o.value)}
                onChange={() => {
                  onToggle(o.value);
                }}
                className="size-4 shrink-0 accent-[var(--qvn-accent)]"
              />
              <span className="min-w-0 flex-1 truncate">{o.label}</span>
              <span className="text-xs text-fg-subtle tabular-nums">
                {formatNumber(o.count, lang)}
              </span>
            </label>
          </li>
        ))}
      </ul>
      {shown.length === 0 && (
        <p className="px-1.5 py-1 text-xs text-fg-subtle">{t("findings.filters.noOptions")}</p>
      )}
      {chosen.length > 0 && (
        <button
          type="button"
          onClick={onClear}
          className="self-start rounded-md px-1.5 py-1 text-xs font-medium text-accent hover:bg-accent-soft"
        >
          {t("findings.filters.clearOne")}
        </button>
      )}
    </div>
  );
}
