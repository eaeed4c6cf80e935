// The remediation checklist of one secret: its advice steps and the always-do steps as check boxes,
// ticks kept on this device.
import { useEffect } from "react";
import { useTranslate } from "../../i18n/hooks";
import {
  buildChecklist,
  checklistItemId,
  checklistPercent,
  sameChecklist,
  toggleChecklistItem,
  useChecklist,
  writeChecklist,
} from "../../shared/checklist";

export interface ChecklistPanelProps {
  fingerprint: string;
  adviceKey: string;
  steps: readonly string[];
  always: readonly string[];
}

export function ChecklistPanel({ fingerprint, adviceKey, steps, always }: ChecklistPanelProps) {
  const t = useTranslate();
  const stored = useChecklist(fingerprint);
  const built = buildChecklist(stored, adviceKey, steps.length, always.length);
  const differs = !sameChecklist(stored, built);

  // The first opening creates the record; a new advice key or step count brings it up to date.
  useEffect(() => {
    if (differs) writeChecklist(fingerprint, built);
  });

  const done = built.done.length;
  const percent = checklistPercent(done, built.total);
  const toggle = (id: string) => {
    writeChecklist(fingerprint, toggleChecklistItem(built, id));
  };

  // The advice steps carry their number in a column of its own before the box (a list marker sits
  // where the box is in some engines); the list itself tells assistive technology the order.
  const list = (kind: "advice" | "always", texts: readonly string[]) => (
    <ol className="space-y-1.5">
      {texts.map((text, n) => {
        const id = checklistItemId(kind, n);
        const ticked = built.done.includes(id);
        return (
          <li key={id} className="text-sm">
            <label className="flex cursor-pointer items-start gap-2">
              {kind === "advice" && (
                <span
                  aria-hidden="true"
                  className="w-5 shrink-0 text-right text-fg-muted tabular-nums"
                >
                  {n + 1}.
                </span>
              )}
              <input
                type="checkbox"
                className="mt-0.5"
                checked={ticked}
                onChange={() => {
                  toggle(id);
                }}
              />
              <span className={ticked ? "text-fg-subtle line-through" : "text-fg"}>{text}</span>
            </label>
          </li>
        );
      })}
    </ol>
  );

  return (
    <div className="mt-4">
      <div className="flex items-center gap-3">
        <div
          role="progressbar"
          aria-label={t("findings.drawer.checklistProgress")}
          aria-valuemin={0}
          aria-valuemax={built.total}
          aria-valuenow={done}
          className="h-1.5 flex-1 overflow-hidden rounded-full bg-surface-3"
        >
          <div className="h-full rounded-full bg-accent" style={{ width: `${percent}%` }} />
        </div>
        <span className="text-xs text-fg-muted">
          {t("findings.drawer.stepsDone", { done, total: built.total })}
        </span>
      </div>
      <div className="mt-3">{list("advice", steps)}</div>
      {always.length > 0 && (
        <>
          <h4 className="mt-4 mb-2 text-[11px] font-semibold tracking-wider text-fg-muted uppercase">
            {t("findings.drawer.alwaysTitle")}
          </h4>
          {list("always", always)}
        </>
      )}
      <p className="mt-3 text-[11px] text-fg-subtle">{t("findings.drawer.checklistLocal")}</p>
    </div>
  );
}
