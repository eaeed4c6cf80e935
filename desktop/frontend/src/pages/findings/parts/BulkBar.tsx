// The bar above the grid while secrets in view are selected: their count, the status to set and
// the button that sets it.
import { CheckCheck, X } from "lucide-react";
import { Button, StatusSelect, type Status } from "../../../components";
import { useTranslate } from "../../../i18n/hooks";

export interface BulkBarProps {
  count: number;
  target: Status;
  onTarget: (status: Status) => void;
  busy: boolean;
  onApply: () => void;
  onClear: () => void;
}

export function BulkBar({ count, target, onTarget, busy, onApply, onClear }: BulkBarProps) {
  const t = useTranslate();
  return (
    <section
      aria-label={t("findings.bulk.label")}
      className="qvn-card mb-3 flex flex-wrap items-center gap-3 border-accent/40 px-4 py-2.5"
    >
      <span className="text-sm font-medium text-fg">
        {t("findings.bulk.selected", { n: count })}
      </span>
      <span className="text-xs text-fg-muted">{t("findings.bulk.setTo")}</span>
      <StatusSelect
        size="sm"
        label={t("findings.bulk.setTo")}
        value={target}
        onChange={onTarget}
        disabled={busy}
      />
      <Button
        size="sm"
        variant="primary"
        icon={CheckCheck}
        loading={busy}
        disabled={busy}
        onClick={onApply}
      >
        {t("findings.bulk.apply")}
      </Button>
      <Button size="sm" variant="ghost" icon={X} onClick={onClear}>
        {t("findings.bulk.clear")}
      </Button>
      <p className="basis-full text-xs text-fg-subtle">{t("findings.bulk.note")}</p>
    </section>
  );
}
