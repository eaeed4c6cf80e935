// A drop-down of our own: a button that opens a list of options drawn by the page, in both themes.
// The desktop's web view draws a native <select>'s open list itself, in the desktop theme's colours;
// this one follows the select-only combobox pattern instead: the button keeps the focus and names
// the active option (aria-activedescendant); arrows, Home, End, Page Up/Down, Enter, Space, Escape
// and typing the start of an option's text work as they do in a native list. While the keys are
// used, the active option carries the focus ring (data-active); the mouse moves it with a tint only,
// and only when it really moves: the list scrolling under a resting pointer leaves it where it is.
import { ChevronDown } from "lucide-react";
import { useEffect, useId, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { useFollowButton } from "./followButton";
import { joinClasses } from "./joinClasses";
import { keepInSight } from "./keepInSight";
import { usePointerMoved } from "./pointer";
import { isTypedCharacter, moveKey, nextEnabled, typeAhead, type Typed } from "./listKeys";
import {
  fitAcross,
  landedOffset,
  listStyle,
  NO_OFFSET,
  placeUnder,
  roomAcross,
  type Offset,
  type Placement,
} from "./listPlacement";

export interface ListOption<V extends string = string> {
  value: V;
  label: string;
  disabled?: boolean;
}

export interface SelectProps<V extends string = string> {
  /** The chosen option; null (or a value no option has) shows the placeholder. */
  value: V | null;
  onChange: (value: V) => void;
  options: readonly ListOption<V>[];
  /** Shown while no option is chosen. */
  placeholder?: string;
  disabled?: boolean;
  /** Accessible name, when no element names it through `labelledBy`. */
  label?: string;
  /** The id of the element that names it. */
  labelledBy?: string;
  /** The button's id. */
  id?: string;
  /** Height, padding and text size of the button; its width fills the wrapper (`className`). */
  size?: "sm" | "md";
  className?: string;
}

const place = (button: HTMLElement) =>
  placeUnder(button.getBoundingClientRect(), window.innerHeight);

export function Select<V extends string = string>({
  value,
  onChange,
  options,
  placeholder,
  disabled = false,
  label,
  labelledBy,
  id,
  size = "md",
  className,
}: SelectProps<V>) {
  const ownId = useId();
  const buttonId = id ?? `${ownId}-button`;
  const listId = `${ownId}-list`;
  const optionId = (i: number) => `${ownId}-option-${i}`;
  const button = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(-1);
  // Whether the keys moved the active option last, rather than the mouse.
  const [keyed, setKeyed] = useState(true);
  const [placement, setPlacement] = useState<Placement | null>(null);
  // How far the list's containing block lies off the window, as last measured.
  const [offset, setOffset] = useState<Offset>(NO_OFFSET);
  const typed = useRef<Typed>({ text: "", at: 0 });
  const pointerMoved = usePointerMoved();

  const chosenIndex = options.findIndex((o) => o.value === value);
  const chosen = chosenIndex >= 0 ? options[chosenIndex] : undefined;

  const show = (index: number) => {
    if (disabled) return;
    if (button.current) setPlacement(place(button.current));
    setActive(index);
    setOpen(true);
  };
  const close = () => {
    setOpen(false);
    setActive(-1);
  };
  const choose = (index: number) => {
    const o = options[index];
    if (o?.disabled) return;
    close();
    if (o && o.value !== value) onChange(o.value);
  };
  const startIndex = () =>
    chosenIndex >= 0 && !options[chosenIndex]?.disabled ? chosenIndex : nextEnabled(options, 0, 1);

  // The open list stays against its button when the button moves or changes size (the page around
  // it scrolls, something before it in its row grows), the window changes size or an animation
  // ends (one that moved an ancestor may have made it the list's containing block until then),
  // and closes on a press anywhere else.
  const follow = () => {
    if (button.current) setPlacement(place(button.current));
  };
  useFollowButton(button, open, follow);
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      const target = e.target;
      if (!(target instanceof Node)) return;
      if (button.current?.contains(target) || list.current?.contains(target)) return;
      close();
    };
    document.addEventListener("animationend", follow, true);
    document.addEventListener("animationcancel", follow, true);
    document.addEventListener("mousedown", onDown, true);
    window.addEventListener("resize", follow);
    return () => {
      document.removeEventListener("animationend", follow, true);
      document.removeEventListener("animationcancel", follow, true);
      document.removeEventListener("mousedown", onDown, true);
      window.removeEventListener("resize", follow);
    };
  }, [open]);

  // Before it is drawn, the placed list is measured where it landed and moved by what it is off:
  // an ancestor that makes a containing block for fixed elements moves it by its own offset. Once
  // for each placement, so that a containing block that does not move the list one for one (a
  // scaled one) cannot keep it moving. A list wider than the room right of its button's left edge
  // is placed again, against the button's right edge or just inside the window.
  useLayoutEffect(() => {
    const l = list.current;
    const b = button.current;
    if (!open || !placement || !l || !b) return;
    const landed = l.getBoundingClientRect();
    setOffset((o) => landedOffset(placement, landed, o, window.innerHeight) ?? o);
    const left = fitAcross(b.getBoundingClientRect(), landed.width, roomAcross(l, true));
    if (Math.abs(left - placement.left) >= 0.5) setPlacement({ ...placement, left });
  }, [open, placement]);

  useLayoutEffect(() => {
    if (!open || active < 0) return;
    // Scrolls the list alone, never the page around it.
    const l = list.current;
    const el = l?.querySelector<HTMLElement>(`[data-index="${active}"]`);
    if (l && el) keepInSight(el, l);
  }, [open, active]);

  const findTyped = (key: string) => {
    const found = typeAhead(typed.current, key, Date.now(), options, open ? active : chosenIndex);
    if (found < 0) return;
    if (open) setActive(found);
    else show(found);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLButtonElement>) => {
    if (disabled) return;
    setKeyed(true);
    const last = options.length - 1;
    let handled = true;
    if (!open) {
      switch (e.key) {
        case "ArrowDown":
        case "ArrowUp":
        case "Enter":
        case " ":
          show(startIndex());
          break;
        case "Home":
          show(nextEnabled(options, 0, 1));
          break;
        case "End":
          show(nextEnabled(options, last, -1));
          break;
        default:
          handled = false;
      }
    } else {
      switch (e.key) {
        case "ArrowDown":
        case "ArrowUp":
        case "Home":
        case "End":
        case "PageDown":
        case "PageUp":
          if (e.key === "ArrowUp" && e.altKey) choose(active);
          else {
            const key = e.key;
            setActive((a) => moveKey(key, options, a) ?? a);
          }
          break;
        case "Enter":
        case " ":
          choose(active);
          break;
        case "Escape":
          close();
          // Escape closes the list only, not the drawer or dialog around it.
          e.stopPropagation();
          break;
        case "Tab":
          close();
          handled = false;
          break;
        default:
          handled = false;
      }
    }
    if (!handled && isTypedCharacter(e)) {
      findTyped(e.key);
      handled = true;
    }
    if (handled && e.key !== "Tab") e.preventDefault();
  };

  const style = placement ? listStyle(placement, offset) : undefined;

  return (
    <div className={joinClasses("relative inline-block", className)}>
      <button
        ref={button}
        id={buttonId}
        type="button"
        role="combobox"
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={listId}
        aria-activedescendant={open && active >= 0 ? optionId(active) : undefined}
        aria-label={labelledBy ? undefined : label}
        aria-labelledby={labelledBy}
        disabled={disabled}
        onClick={() => {
          if (open) close();
          else {
            setKeyed(false);
            show(startIndex());
          }
        }}
        onKeyDown={onKeyDown}
        onBlur={close}
        className={joinClasses(
          "qvn-select flex w-full items-center justify-between gap-2 text-left",
          size === "sm" ? "h-7 pr-1.5 pl-2 text-xs" : "h-9 pr-2 pl-3 text-sm",
        )}
      >
        {/* As wide as its longest option, as a native select is, unless the caller sets a width:
            every label sits in the same grid cell, unseen, drawn by CSS so that it is not text of
            the button. */}
        <span className="grid min-w-0 flex-1">
          {[placeholder, ...options.map((o) => o.label)].map(
            (text, i) =>
              text !== undefined && (
                <span
                  key={i}
                  aria-hidden="true"
                  data-label={text}
                  className="invisible col-start-1 row-start-1 truncate before:content-[attr(data-label)]"
                />
              ),
          )}
          <span
            className={joinClasses("col-start-1 row-start-1 truncate", !chosen && "text-fg-subtle")}
          >
            {chosen?.label ?? placeholder ?? ""}
          </span>
        </span>
        <ChevronDown
          size={size === "sm" ? 13 : 15}
          aria-hidden="true"
          className={joinClasses(
            "shrink-0 text-fg-subtle transition-transform",
            open && "rotate-180",
          )}
        />
      </button>
      <ul
        ref={list}
        id={listId}
        role="listbox"
        aria-label={labelledBy ? undefined : label}
        aria-labelledby={labelledBy}
        tabIndex={-1}
        hidden={!open}
        style={style}
        // The button keeps the focus while the list is used with the mouse.
        onMouseDown={(e) => {
          e.preventDefault();
        }}
        className="qvn-listbox fixed z-[80] overflow-y-auto rounded-lg border border-line-strong bg-surface p-1 shadow-lg"
      >
        {open &&
          options.map((o, i) => {
            const selected = o.value === value;
            return (
              // Keys reach the button, which names the active option; the list only takes clicks.
              // eslint-disable-next-line jsx-a11y/click-events-have-key-events
              <li
                key={o.value}
                id={optionId(i)}
                data-index={i}
                role="option"
                aria-selected={selected}
                aria-disabled={o.disabled || undefined}
                onClick={() => {
                  choose(i);
                }}
                onMouseMove={(e) => {
                  // A list scrolled by the keys under a resting pointer moves nothing.
                  if (!pointerMoved(e.nativeEvent)) return;
                  setKeyed(false);
                  if (!o.disabled && active !== i) setActive(i);
                }}
                data-active={keyed && i === active && !o.disabled ? "" : undefined}
                className={joinClasses(
                  "qvn-option flex cursor-default items-center gap-2 rounded-md px-2.5 py-1.5 whitespace-nowrap select-none",
                  size === "sm" ? "text-xs" : "text-sm",
                  o.disabled ? "text-fg-subtle" : "text-fg",
                  i === active && !o.disabled && "bg-surface-3",
                  selected && "font-semibold",
                )}
              >
                <span
                  aria-hidden="true"
                  className={joinClasses(
                    "size-1.5 shrink-0 rounded-full",
                    selected ? "bg-accent" : "bg-transparent",
                  )}
                />
                {o.label}
              </li>
            );
          })}
      </ul>
    </div>
  );
}
