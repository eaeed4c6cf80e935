// The command palette: a filtered list of pages and actions, run by Enter or a click.
import { Search } from "lucide-react";
import {
  useEffect,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
} from "react";
import { joinClasses, keepInSight, useEscapeKey, usePointerMoved } from "../../components";
import { useTranslate } from "../../i18n/hooks";
import { appStore, useAppStore } from "../../store/store";
import {
  filterEntries,
  paletteEntries,
  runPaletteAction,
  type PaletteEntry,
} from "./paletteEntries";

/** How long a page that is still loading may take to show its heading, in milliseconds. */
const HEADING_WAIT_MS = 5000;
const HEADING_POLL_MS = 50;

/**
 * Puts the focus on the heading of the page shown, once it is drawn; on the page area itself when
 * no heading comes. Does nothing once something else has taken the focus.
 */
export function focusPageHeading(waited = 0): void {
  // Nothing to do once the document is gone, or where there is no page area at all.
  if (typeof document === "undefined" || document.querySelector("main") === null) return;
  const active = document.activeElement;
  if (active !== null && active !== document.body) return;
  const heading = document.querySelector<HTMLElement>("main h1");
  if (heading !== null) {
    heading.focus();
  } else if (waited >= HEADING_WAIT_MS) {
    document.querySelector<HTMLElement>("main")?.focus();
  } else {
    setTimeout(() => {
      focusPageHeading(waited + HEADING_POLL_MS);
    }, HEADING_POLL_MS);
  }
}

/**
 * When the palette closes, the focus goes back where it was when it opened; after an entry that
 * changed the page, or when it was nowhere, to the heading of the page shown.
 */
function useFocusReturn(): void {
  // Read as the palette is first drawn, before its input takes the focus.
  const [{ opener, route }] = useState(() => {
    const active = document.activeElement;
    return {
      opener: active instanceof HTMLElement && active !== document.body ? active : null,
      route: appStore.getState().route,
    };
  });
  useEffect(() => {
    return () => {
      if (opener?.isConnected && appStore.getState().route === route) opener.focus();
      else focusPageHeading();
    };
  }, [opener, route]);
}

export function CommandPalette() {
  const open = useAppStore((s) => s.paletteOpen);
  // Mounted afresh on every opening: the query starts empty with the first row highlighted.
  return open ? <PaletteDialog /> : null;
}

function PaletteDialog() {
  const t = useTranslate();
  const [query, setQuery] = useState("");
  const [highlight, setHighlight] = useState(0);
  // Whether the keys moved the highlight last, rather than the mouse: then the highlighted row
  // carries the focus ring (data-active) too.
  const [keyed, setKeyed] = useState(true);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const listId = useId();
  const pointerMoved = usePointerMoved();
  const entries = useMemo(() => filterEntries(paletteEntries(t), query), [t, query]);
  useFocusReturn();

  // The input takes the focus as the palette is drawn, in the same task as the key or click that
  // opened it, so that keys typed at once reach the query and none reaches the page below.
  useLayoutEffect(() => {
    input.current?.focus();
  }, []);

  // The list follows the highlight that the keys move (or a new query puts on the first row), just
  // far enough to show it; a row the mouse highlights is in sight already and moves nothing.
  useLayoutEffect(() => {
    const row = list.current?.querySelector(`[data-index="${String(highlight)}"]`);
    if (keyed && list.current && row) keepInSight(row, list.current);
  }, [highlight, keyed, entries]);

  const close = () => {
    appStore.getState().setPalette(false);
  };
  // Escape closes it wherever the focus is, also after a click has moved it off the input.
  useEscapeKey(close);
  const run = (entry: PaletteEntry) => {
    const store = appStore.getState();
    store.setPalette(false);
    runPaletteAction(entry.action, store);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    setKeyed(true);
    switch (e.key) {
      case "ArrowDown":
        e.preventDefault();
        setHighlight((h) => Math.min(h + 1, entries.length - 1));
        break;
      case "ArrowUp":
        e.preventDefault();
        setHighlight((h) => Math.max(h - 1, 0));
        break;
      case "Enter": {
        const entry = entries[highlight];
        if (entry !== undefined) {
          e.preventDefault();
          run(entry);
        }
        break;
      }
    }
  };

  const placeholder = t("palette.placeholder");
  const optionId = (n: number) => `${listId}-${n}`;

  return (
    <div className="fixed inset-0 z-50 flex justify-center pt-[14vh]">
      <div
        aria-hidden="true"
        className="absolute inset-0 bg-[#000]/50 backdrop-blur-[2px]"
        onClick={close}
      />
      {/* The palette's keys work wherever the focus is inside it. It opens without the entrance
          animation of pages and dialogs: the desktop web view (WebKitGTK, compositing) at times
          kept drawing the highlight the list opened with when the arrows moved it while the card
          faded in, so the option the keys reached showed no ring. */}
      {/* eslint-disable-next-line jsx-a11y/no-noninteractive-element-interactions */}
      <div
        role="dialog"
        aria-modal="true"
        aria-label={placeholder}
        className="qvn-card relative h-fit w-[560px] max-w-[92vw] overflow-hidden"
        onKeyDown={onKeyDown}
      >
        <div className="flex h-12 items-center gap-2.5 border-b border-line px-4">
          <Search size={16} aria-hidden="true" className="text-fg-subtle" />
          <input
            ref={input}
            role="combobox"
            aria-expanded="true"
            aria-controls={listId}
            aria-activedescendant={entries.length > 0 ? optionId(highlight) : undefined}
            aria-label={placeholder}
            placeholder={placeholder}
            className="h-full min-w-0 flex-1 bg-transparent text-sm text-fg outline-none placeholder:text-fg-subtle"
            value={query}
            onChange={(e) => {
              setQuery(e.target.value);
              setHighlight(0);
            }}
          />
        </div>
        <ul
          ref={list}
          id={listId}
          role="listbox"
          aria-label={placeholder}
          className="max-h-80 overflow-y-auto p-1.5"
        >
          {entries.length === 0 ? (
            <li role="presentation" className="px-3 py-6 text-center text-sm text-fg-subtle">
              {t("palette.noResults")}
            </li>
          ) : (
            entries.map((entry, n) => {
              const Icon = entry.icon;
              const active = n === highlight;
              return (
                // Keyboard choice goes through the combobox (arrows and Enter).
                // eslint-disable-next-line jsx-a11y/click-events-have-key-events
                <li
                  key={entry.id}
                  id={optionId(n)}
                  data-index={n}
                  role="option"
                  aria-selected={active}
                  data-active={keyed && active ? "" : undefined}
                  className={joinClasses(
                    "qvn-option flex h-9 cursor-pointer items-center gap-2.5 rounded-lg px-2.5 text-[13px]",
                    active ? "bg-accent-soft text-fg" : "text-fg-muted",
                  )}
                  onMouseMove={(e) => {
                    // Only a pointer that moved: the list scrolled by the keys under a resting
                    // pointer keeps the highlight the keys gave.
                    if (!pointerMoved(e.nativeEvent)) return;
                    setKeyed(false);
                    setHighlight(n);
                  }}
                  onClick={() => {
                    run(entry);
                  }}
                >
                  <Icon
                    size={15}
                    aria-hidden="true"
                    className={active ? "text-accent" : undefined}
                  />
                  {entry.label}
                </li>
              );
            })
          )}
        </ul>
      </div>
    </div>
  );
}
