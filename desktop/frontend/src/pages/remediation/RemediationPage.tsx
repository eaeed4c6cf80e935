// Remediation: a board of the unique secrets in six lanes by triage status, with the progress of
// their remediation and a severity filter.
import { ListChecks } from "lucide-react";
import { useCallback, useMemo, useState } from "react";
import { Callout, Card, EmptyState, PageHeader, Skeleton, type Severity } from "../../components";
import { useTranslate } from "../../i18n/hooks";
import { REMEDIATION_LANES, type LaneId, type RemediationLane } from "../../shared/lanes";
import { ErrorCallout, useSnapshotState } from "../../shared/pageStates";
import { appStore } from "../../store/store";
import { boardOf, LANE_PAGE } from "./model";
import { Board } from "./parts/Board";
import { ProgressBlock } from "./parts/ProgressBlock";
import { useMoves } from "./parts/useMoves";

const openFinding = (id: string) => {
  appStore.getState().openFinding(id);
};

const FIRST_PAGE = Object.fromEntries(REMEDIATION_LANES.map((l) => [l.id, LANE_PAGE])) as Record<
  LaneId,
  number
>;

export default function RemediationPage() {
  const t = useTranslate();
  const { snapshot, loadError, state } = useSnapshotState();
  const [severity, setSeverity] = useState<Severity | null>(null);
  const [shown, setShown] = useState(FIRST_PAGE);
  const { pending, move } = useMoves();
  const board = useMemo(
    () => (snapshot === null ? null : boardOf(snapshot, severity)),
    [snapshot, severity],
  );
  const showMore = useCallback((lane: RemediationLane) => {
    setShown((s) => ({ ...s, [lane.id]: s[lane.id] + LANE_PAGE }));
  }, []);

  const header = (
    <PageHeader
      icon={ListChecks}
      title={t("remediation.title")}
      subtitle={t("remediation.subtitle")}
    />
  );

  if (board === null) {
    return (
      <div className="flex flex-col gap-6">
        {header}
        {state === "error" && loadError !== null ? (
          <ErrorCallout message={loadError} />
        ) : (
          <>
            <Skeleton className="h-40" />
            <Skeleton className="h-96" />
          </>
        )}
      </div>
    );
  }

  return (
    <div className="flex flex-col gap-6">
      {header}
      <Callout>
        <strong>{t("remediation.manualTitle")}</strong> {t("remediation.manualBody")}
      </Callout>
      {board.groups.length === 0 ? (
        <Card>
          <EmptyState title={t("remediation.emptyTitle")} body={t("remediation.emptyBody")} />
        </Card>
      ) : (
        <>
          <ProgressBlock progress={board.progress} filter={severity} onFilter={setSeverity} />
          <Board
            lanes={board.lanes}
            shown={shown}
            pending={pending}
            onShowMore={showMore}
            onMove={move}
            onOpen={openFinding}
          />
        </>
      )}
    </div>
  );
}
