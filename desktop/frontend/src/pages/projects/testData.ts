// Findings for the Projects and Sessions tests.
export { awsFinding as finding } from "../../test/findings";
