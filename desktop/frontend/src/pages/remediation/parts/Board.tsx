// The six lanes side by side. When the window is too narrow for all of them the board scrolls
// sideways: the edge that hides lanes fades out, and a button above it says how many lanes lie
// that way and scrolls to them.
import { ChevronLeft, ChevronRight } from "lucide-react";
import { useCallback, useLayoutEffect, useRef, useState, type ComponentProps } from "react";
import { useTranslate } from "../../../i18n/hooks";
import { REMEDIATION_LANES, type LaneId, type LaneMap } from "../../../shared/lanes";
import { Lane } from "./Lane";
import { lanesOutOfView, type LanesOutOfView } from "./laneCue";

type LaneProps = ComponentProps<typeof Lane>;

export interface BoardProps {
  lanes: LaneMap;
  shown: Record<LaneId, number>;
  pending: LaneProps["pending"];
  onShowMore: LaneProps["onShowMore"];
  onMove: LaneProps["onMove"];
  onOpen: LaneProps["onOpen"];
}

const ALL_IN_VIEW: LanesOutOfView = { before: 0, after: 0 };

function measure(board: HTMLElement): LanesOutOfView {
  const view = board.getBoundingClientRect();
  const lanes = [...board.children].map((lane) => lane.getBoundingClientRect());
  return lanesOutOfView(lanes, view);
}

export function Board({ lanes, shown, pending, onShowMore, onMove, onOpen }: BoardProps) {
  const t = useTranslate();
  const board = useRef<HTMLDivElement>(null);
  const [out, setOut] = useState(ALL_IN_VIEW);

  const update = useCallback(() => {
    if (board.current === null) return;
    const next = measure(board.current);
    setOut((prev) => (prev.before === next.before && prev.after === next.after ? prev : next));
  }, []);

  // The board is as wide as the window lets it be: it changes width only with the window. Measured
  // before the page is drawn, so that the cue above the board is there from the first frame and
  // the board never moves down under the pointer once drawn.
  useLayoutEffect(() => {
    update();
    window.addEventListener("resize", update);
    return () => {
      window.removeEventListener("resize", update);
    };
  }, [update]);

  const scrollBy = (direction: 1 | -1) => {
    const element = board.current;
    if (element) element.scrollBy({ left: direction * element.clientWidth });
  };

  const hidden = out.before > 0 || out.after > 0;
  return (
    <div>
      {hidden && (
        <div className="mb-2 flex items-center justify-between gap-2">
          <span>
            {out.before > 0 && (
              <EdgeButton
                side="left"
                onClick={() => {
                  scrollBy(-1);
                }}
              >
                {t("remediation.moreLanes", { n: out.before })}
              </EdgeButton>
            )}
          </span>
          <span>
            {out.after > 0 && (
              <EdgeButton
                side="right"
                onClick={() => {
                  scrollBy(1);
                }}
              >
                {t("remediation.moreLanes", { n: out.after })}
              </EdgeButton>
            )}
          </span>
        </div>
      )}
      <div className="relative">
        <div
          ref={board}
          onScroll={update}
          className="grid auto-cols-[minmax(272px,1fr)] grid-flow-col gap-4 overflow-x-auto pb-2"
          // Width 0 with a minimum of the full width: the lanes scroll sideways inside the board
          // instead of widening the page.
          style={{ height: "max(420px, calc(100vh - 220px))", width: 0, minWidth: "100%" }}
        >
          {REMEDIATION_LANES.map((lane) => (
            <Lane
              key={lane.id}
              lane={lane}
              items={lanes[lane.id]}
              shown={shown[lane.id]}
              pending={pending}
              onShowMore={onShowMore}
              onMove={onMove}
              onOpen={onOpen}
            />
          ))}
        </div>
        {/* The lanes fade out towards an edge that hides more of them. */}
        {out.before > 0 && (
          <div className="pointer-events-none absolute inset-y-0 left-0 w-12 bg-linear-to-r from-bg to-transparent" />
        )}
        {out.after > 0 && (
          <div className="pointer-events-none absolute inset-y-0 right-0 w-12 bg-linear-to-l from-bg to-transparent" />
        )}
      </div>
    </div>
  );
}

function EdgeButton({
  side,
  onClick,
  children,
}: {
  side: "left" | "right";
  onClick: () => void;
  children: string;
}) {
  const Icon = side === "left" ? ChevronLeft : ChevronRight;
  return (
    <button
      type="button"
      onClick={onClick}
      className={
        "inline-flex items-center gap-1 rounded-full border border-accent/40 bg-surface px-3 py-1 text-xs font-medium text-accent hover:bg-surface-2" +
        (side === "left" ? " flex-row-reverse" : "")
      }
    >
      {children}
      <Icon size={14} aria-hidden="true" />
    </button>
  );
}
