// The triage form of one secret: its stored status, a new status with a note, and an exception.
import { ShieldOff } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import {
  RelativeTime,
  Button,
  focusInSight,
  StatusBadge,
  StatusSelect,
  TextField,
  type Status,
} from "../../components";
import { useLang, useTranslate } from "../../i18n/hooks";
import { backend, errorText } from "../../ipc/client";
import type { FindingStatus } from "../../ipc/types";
import { appStore } from "../../store/store";

const NOTE_MAX = 500;
const REASON_MAX = 300;

/** The buttons that save a status. */
export type StatusControl = "save" | "falsePositive";

export interface StatusPanelProps {
  fingerprint: string;
  stored: FindingStatus | null;
  /** A status was saved with this button: the details should be asked for again. */
  onSaved: (control: StatusControl) => void;
  /** The button that takes the focus when the panel is made, after a save rebuilt it. */
  focusOn: StatusControl | null;
}

/** Recreated (fresh state) by its parent whenever the fingerprint or the stored status changes. */
export function StatusPanel({ fingerprint, stored, onSaved, focusOn }: StatusPanelProps) {
  const t = useTranslate();
  const lang = useLang();
  const current: Status = stored?.status ?? "new";
  const [chosen, setChosen] = useState<Status>(current);
  const [note, setNote] = useState(stored?.note ?? "");
  const [busy, setBusy] = useState(false);
  const [exceptionOpen, setExceptionOpen] = useState(false);
  const [reason, setReason] = useState("");
  const saveButton = useRef<HTMLButtonElement>(null);
  const falsePositiveButton = useRef<HTMLButtonElement>(null);
  const exceptionForm = useRef<HTMLFormElement>(null);
  // The button that saved keeps the focus, also when a save disabled it for a while or the
  // parent rebuilt the panel for the new stored status.
  const refocus = useRef<StatusControl | null>(focusOn);

  useEffect(() => {
    if (refocus.current === null || busy) return;
    const wanted = refocus.current === "falsePositive" ? falsePositiveButton.current : null;
    (wanted !== null && !wanted.disabled ? wanted : saveButton.current)?.focus({
      preventScroll: true,
    });
    refocus.current = null;
  }, [busy]);

  // The exception form opens below its button, at the foot of the drawer: it comes into sight whole
  // with its reason field focused, also where the web view does not scroll a focused field in.
  useLayoutEffect(() => {
    const form = exceptionForm.current;
    const field = form?.querySelector("input");
    if (exceptionOpen && form && field) focusInSight(form, field);
  }, [exceptionOpen]);

  const save = async (status: Status, control: StatusControl) => {
    setBusy(true);
    try {
      await backend.setStatus([fingerprint], status, note.trim());
    } catch (e) {
      appStore.getState().toast(errorText(e), "error");
      refocus.current = control;
      setBusy(false);
      return;
    }
    await appStore.getState().refresh();
    appStore
      .getState()
      .toast(t("findings.drawer.statusSaved", { status: t(`status.${status}`) }), "success");
    refocus.current = control;
    setBusy(false);
    onSaved(control);
  };

  const addException = async () => {
    setBusy(true);
    try {
      await backend.addException("fingerprint", fingerprint, reason.trim());
    } catch (e) {
      appStore.getState().toast(errorText(e), "error");
      setBusy(false);
      return;
    }
    await appStore.getState().refresh();
    appStore.getState().toast(t("findings.drawer.exceptionAdded"), "success");
    appStore.getState().openFinding(null);
  };

  const canAdd = !busy && reason.trim() !== "";

  return (
    <div>
      <p className="flex flex-wrap items-center gap-2 text-sm text-fg-muted">
        {t("findings.drawer.currentStatus")}
        <StatusBadge status={current} />
        {stored?.updated_at && (
          <span className="text-xs text-fg-subtle">
            ·{" "}
            <RelativeTime
              time={stored.updated_at}
              lang={lang}
              template={(when) => t("findings.drawer.updated", { when })}
            />
          </span>
        )}
      </p>
      <div className="mt-3 grid grid-cols-2 gap-3">
        <div>
          <span className="mb-1 block text-xs font-medium text-fg-muted" aria-hidden="true">
            {t("findings.drawer.newStatus")}
          </span>
          <StatusSelect
            label={t("findings.drawer.newStatus")}
            value={chosen}
            onChange={setChosen}
            disabled={busy}
          />
        </div>
        <TextField
          label={t("findings.drawer.note")}
          value={note}
          maxLength={NOTE_MAX}
          placeholder={t("findings.drawer.notePlaceholder")}
          onChange={(e) => {
            setNote(e.target.value);
          }}
        />
      </div>
      <div className="mt-3 flex flex-wrap gap-2">
        <Button
          ref={saveButton}
          variant="primary"
          loading={busy}
          disabled={busy}
          onClick={() => {
            void save(chosen, "save");
          }}
        >
          {t("findings.drawer.saveStatus")}
        </Button>
        <Button
          ref={falsePositiveButton}
          disabled={busy || current === "false_positive"}
          onClick={() => {
            void save("false_positive", "falsePositive");
          }}
        >
          {t("findings.drawer.markFalsePositive")}
        </Button>
        <Button
          variant="ghost"
          icon={ShieldOff}
          aria-expanded={exceptionOpen}
          disabled={busy}
          onClick={() => {
            setExceptionOpen((open) => !open);
          }}
        >
          {t("findings.drawer.addException")}
        </Button>
      </div>
      {exceptionOpen && (
        <form
          ref={exceptionForm}
          className="mt-3 rounded-xl border border-line bg-surface-2/40 p-3"
          onSubmit={(e) => {
            e.preventDefault();
            if (canAdd) void addException();
          }}
        >
          <p className="text-xs text-fg-muted">{t("findings.drawer.exceptionHelp")}</p>
          <TextField
            className="mt-3"
            label={t("findings.drawer.exceptionReason")}
            value={reason}
            maxLength={REASON_MAX}
            onChange={(e) => {
              setReason(e.target.value);
            }}
          />
          <div className="mt-3 flex gap-2">
            <Button type="submit" variant="danger" disabled={!canAdd}>
              {t("findings.drawer.exceptionConfirm")}
            </Button>
            <Button
              variant="ghost"
              onClick={() => {
                setExceptionOpen(false);
              }}
            >
              {t("actions.cancel")}
            </Button>
          </div>
        </form>
      )}
      <p className="mt-4 text-[11px] text-fg-subtle">{t("findings.drawer.statusNote")}</p>
    </div>
  );
}
