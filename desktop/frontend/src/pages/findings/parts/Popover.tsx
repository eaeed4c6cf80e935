// A button that opens a dialog panel below it, aligned with the button's left or right edge; one
// that would pass the page area's side or the window's opens against the button's other edge, or
// is moved in just far enough, and is placed so again when the button moves while it is open.
// Opened, the focus goes to the panel's element marked data-autofocus, else to the panel; the
// panel is told whether the keys opened it. The panel closes on a mouse press outside both, when
// focus leaves it, and on Escape, which also gives the focus back to the button.
import { ChevronDown } from "lucide-react";
import {
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type ReactNode,
} from "react";
import {
  fitAcross,
  focusInSight,
  joinClasses,
  roomAcross,
  useFollowButton,
} from "../../../components";

export interface PopoverProps {
  /** The button's text. */
  label: string;
  /** Shown as a count badge when above 0; accent look when `accent`. */
  badge?: number;
  /** Accent badge (something chosen). */
  accent?: boolean;
  /** Panel width in px. */
  width: number;
  align?: "left" | "right";
  icon?: ReactNode;
  /** The panel's content; `close` closes it, `byKeys` says whether a key opened it. */
  children: (close: () => void, byKeys: boolean) => ReactNode;
}

export function Popover({
  label,
  badge = 0,
  accent = false,
  width,
  align = "left",
  icon,
  children,
}: PopoverProps) {
  const [open, setOpen] = useState(false);
  const [byKeys, setByKeys] = useState(false);
  const panelId = useId();
  const button = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const holder = useRef<HTMLDivElement>(null);
  // Where the panel's left edge lies inside the room it has, from its holder's (the button's) left
  // edge; null until it is first measured.
  const [left, setLeft] = useState<number | null>(null);

  // Where the panel's left edge goes for where the button now lies.
  const place = useCallback(() => {
    const box = panel.current;
    const b = button.current;
    const h = holder.current;
    if (box === null || b === null || h === null) return;
    const at = fitAcross(b.getBoundingClientRect(), width, roomAcross(box), align);
    const next = at - h.getBoundingClientRect().left;
    setLeft((l) => (l !== null && Math.abs(l - next) < 0.5 ? l : next));
  }, [width, align]);

  // Before the open panel is drawn, again when the window changes size, and whenever the button
  // moves or changes size while it is open (its count wraps it to the bar's other row): the panel
  // hangs below the button's holder and follows it down and up by itself, but its place across
  // is measured against the room around it.
  useLayoutEffect(() => {
    if (!open) return;
    place();
    window.addEventListener("resize", place);
    return () => {
      window.removeEventListener("resize", place);
    };
  }, [open, place]);
  useFollowButton(button, open, place);

  useEffect(() => {
    const box = panel.current;
    if (!open || box === null) return;
    // In sight whole in the page area, its first option in sight in the panel's own list.
    focusInSight(box, box.querySelector<HTMLElement>("[data-autofocus]") ?? box);
    const inside = (node: EventTarget | null) =>
      node instanceof Node && (box.contains(node) || button.current?.contains(node) === true);
    const onPress = (e: MouseEvent) => {
      if (!inside(e.target)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      // The panel takes this Escape: a drawer behind it stays open.
      e.stopPropagation();
      setOpen(false);
      button.current?.focus();
    };
    const onFocusOut = (e: FocusEvent) => {
      // Focus going nowhere (another window) keeps the panel; to the button, the button toggles.
      if (e.relatedTarget !== null && !inside(e.relatedTarget)) setOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    box.addEventListener("keydown", onKey);
    box.addEventListener("focusout", onFocusOut);
    return () => {
      document.removeEventListener("mousedown", onPress);
      box.removeEventListener("keydown", onKey);
      box.removeEventListener("focusout", onFocusOut);
    };
  }, [open]);

  const close = () => {
    setOpen(false);
  };

  return (
    <div ref={holder} className="relative">
      <button
        ref={button}
        type="button"
        aria-haspopup="dialog"
        aria-expanded={open}
        aria-controls={open ? panelId : undefined}
        onClick={(e) => {
          // A click that Enter or Space made counts no mouse presses.
          setByKeys(e.detail === 0);
          setOpen((o) => !o);
        }}
        className={joinClasses(
          "inline-flex h-8 items-center gap-1.5 rounded-lg border px-2.5 text-xs font-medium transition-colors",
          open
            ? "border-line-strong bg-surface-3 text-fg"
            : "border-line bg-surface-2 text-fg-muted hover:text-fg",
        )}
      >
        {icon}
        {label}
        {badge > 0 && (
          <span
            className={joinClasses(
              "min-w-4 rounded px-1 text-[10.5px] leading-4 tabular-nums",
              accent ? "bg-accent text-[#04201d]" : "bg-surface-3 text-fg-muted",
            )}
          >
            {badge}
          </span>
        )}
        <ChevronDown
          size={13}
          aria-hidden="true"
          className={joinClasses("transition-transform", open && "rotate-180")}
        />
      </button>
      {open && (
        <div
          ref={panel}
          id={panelId}
          role="dialog"
          aria-label={label}
          tabIndex={-1}
          style={left === null ? { width } : { width, left }}
          className={joinClasses(
            "qvn-card absolute top-full z-30 mt-1.5 p-3 outline-none",
            left === null && (align === "right" ? "right-0" : "left-0"),
          )}
        >
          {children(close, byKeys)}
        </div>
      )}
    </div>
  );
}
