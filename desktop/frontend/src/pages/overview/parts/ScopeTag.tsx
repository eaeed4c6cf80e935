// The tag on every card that says what its figures are based on.
import { Tag } from "../../../components";
import { useTranslate } from "../../../i18n/hooks";

export function ScopeTag({ history = false }: { history?: boolean }) {
  const t = useTranslate();
  return (
    <span title={t(history ? "overview.scope.historyHint" : "overview.scope.currentHint")}>
      <Tag tone={history ? "sky" : "accent"}>
        {t(history ? "overview.scope.history" : "overview.scope.current")}
      </Tag>
    </span>
  );
}
